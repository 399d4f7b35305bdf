#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Installation data of one device (INI file; path from TAVRA_SHELL_CONFIG, default
// /etc/tavra-shell/tavra-shell.conf), read and checked once at start so every problem reaches
// the journal at boot, one line per problem, naming the key and never its value. Every value
// has a built-in default so a device without the file still works; secrets such as the about
// page's passcode live here, not in code.
class DeviceConfig
{
public:
    static inline const QString defaultPasscode = QStringLiteral("517382");
    static inline const QString defaultMachineId = QStringLiteral("abd-01");
    // The largest QR version the about page's 180-pixel code still scans at: 89 modules of
    // 2 px. From version 19 on a module is under 2 px and drawn 1 or 2 px wide; version 19 does
    // not decode at 1x even from a perfect screenshot.
    static constexpr int maxQrVersion = 18;
    // A settings or key file is a few hundred bytes; anything large is not one.
    static constexpr qint64 maxFileBytes = 64 * 1024;

    static const DeviceConfig &instance();
    static QString path();

    QString assetsDir;
    // The about page's lock-screen passcode: exactly six ASCII digits, or empty when the
    // configured one is malformed (the cloud link is then not provisioned, never unreachable).
    QString aboutPasscode;
    // What the about page's QR code encodes: about/qrText verbatim when set, else the device's
    // public key from about/publicKeyFile laid out for the companion app. Empty: not
    // provisioned, `cloudProblem` says why.
    QString cloudQrText;
    QString cloudProblem;
    QString qrText;
    QString publicKeyFile;
    QString machineId;
    // How far the picture is turned clockwise on the panel ("[display] rotation=", 0, 90, 180 or
    // 270): a panel mounted turned shows the shell upright. Anything else: 0, with a line.
    int rotation = 0;
    // The lines printed when the file was read (tests read them).
    QStringList problems;

    // The lock screen is offered only when both the passcode and the QR text can be used.
    bool cloudLinkAvailable() const { return !aboutPasscode.isEmpty() && !cloudQrText.isEmpty(); }

    // Reads and checks a file, printing one line per problem.
    static DeviceConfig load(const QString &file);
    // Reads the file again (tests point TAVRA_SHELL_CONFIG elsewhere); the about page follows.
    static void reload();
    // The QR version `text` needs at level L (0: it cannot be encoded at all).
    static int qrVersionFor(const QString &text);

    // 0, 90, 180 or 270 exactly as written; nothing else is a rotation.
    static std::optional<int> parseRotation(const QString &text);

    // The device's language and region ("[device] locale=", default en_US): its texts, dates and
    // the on-screen keyboard's layout. Read on its own, as start-up needs it before the
    // application object exists.
    static QString localeName();
};
