#include "deviceconfig.h"

#include "diagnostics.h"
#include "pemkey.h"
#include "settingsfile.h"
#include "smallfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <qrcodegen/qrcodegen.hpp>

namespace {

DeviceConfig &current()
{
    static DeviceConfig config = DeviceConfig::load(DeviceConfig::path());
    return config;
}

// Installed layout: <prefix>/bin/tavra-shell and <prefix>/share/tavra-shell/assets. A build tree
// runs against the source tree's sample assets (compiled-in fallback path).
QString defaultAssetsDir()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    const QString installed
        = QDir(exeDir).absoluteFilePath(QStringLiteral("../share/tavra-shell/assets"));
    if (!exeDir.isEmpty() && QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
#ifdef TAVRA_SOURCE_ASSETS_DIR
    return QStringLiteral(TAVRA_SOURCE_ASSETS_DIR);
#else
    return QStringLiteral("/usr/share/tavra-shell/assets");
#endif
}

const QStringList knownKeys { QStringLiteral("assets/dir"), QStringLiteral("about/passcode"),
    QStringLiteral("about/qrText"), QStringLiteral("about/publicKeyFile"),
    QStringLiteral("device/machineId"), QStringLiteral("device/locale"),
    QStringLiteral("display/rotation") };

bool isSixAsciiDigits(const QString &text)
{
    return text.size() == 6
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString DeviceConfig::path()
{
    const QString fromEnv = qEnvironmentVariable("TAVRA_SHELL_CONFIG");
    return fromEnv.isEmpty() ? QStringLiteral("/etc/tavra-shell/tavra-shell.conf") : fromEnv;
}

const DeviceConfig &DeviceConfig::instance()
{
    return current();
}

int DeviceConfig::qrVersionFor(const QString &text)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = text.toUtf8();
    try {
        const std::vector<QrSegment> segments = QrSegment::makeSegments(utf8.constData());
        return QrCode::encodeSegments(
            segments, QrCode::Ecc::LOW, QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false)
            .getVersion();
    } catch (const std::exception &) {
        return 0;
    }
}

DeviceConfig DeviceConfig::load(const QString &file)
{
    DeviceConfig config;
    auto report = [&config](const QString &line) {
        config.problems << line;
        Diagnostics::line(line);
    };

    // A device without its configuration still serves the user, on the built-in values; one
    // line says why, so a typo in the unit's path or a wrong file mode is found in the journal.
    QString why;
    const std::optional<QByteArray> bytes = readSmallFile(file, maxFileBytes, &why);
    if (!bytes)
        report(QStringLiteral("Device configuration %1 %2; using the built-in defaults")
                   .arg(file, why));
    const SettingsFile ini = SettingsFile::parse(bytes.value_or(QByteArray()));
    for (const QString &line : ini.lineProblems())
        report(QStringLiteral("Device settings: %1").arg(line));
    for (const QString &key : ini.keys()) {
        // An unknown name is told by its line only: a mistyped line can put a secret in the
        // name ("passcode 864209=").
        if (!knownKeys.contains(key)) {
            report(QStringLiteral("Device settings: line %1: unknown key (ignored)")
                       .arg(ini.lineOf(key)));
            continue;
        }
        for (const QString &problem : ini.problemsOf(key))
            report(QStringLiteral("Device settings: %1: %2").arg(key, problem));
    }

    const QString assets = ini.value(QStringLiteral("assets/dir")).value_or(QString());
    config.assetsDir = assets.isEmpty() ? defaultAssetsDir() : assets;
    // Every device left at the built-in id shows the same one: said at start, like the passcode.
    config.machineId = ini.value(QStringLiteral("device/machineId")).value_or(QString());
    if (config.machineId.isEmpty()) {
        config.machineId = defaultMachineId;
        report(QStringLiteral(
            "Device settings: the built-in machine id is in use; set [device] machineId"));
    }
    const std::optional<int> rotation = parseRotation(
        ini.value(QStringLiteral("display/rotation")).value_or(QStringLiteral("0")));
    config.rotation = rotation.value_or(0);
    if (!rotation)
        report(QStringLiteral("Device settings: display/rotation is not 0, 90, 180 or 270; the "
                              "screen is not turned"));
    config.qrText = ini.value(QStringLiteral("about/qrText")).value_or(QString());
    config.publicKeyFile = ini.value(QStringLiteral("about/publicKeyFile")).value_or(QString());

    // The keypad enters ASCII digits only: any other passcode could never be entered, and the
    // QR code would be locked away for good with no sign.
    const std::optional<QString> passcode = ini.value(QStringLiteral("about/passcode"));
    if (!passcode) {
        config.aboutPasscode = defaultPasscode;
        report(QStringLiteral(
            "Device settings: the built-in default passcode is in use; set [about] passcode"));
    } else if (isSixAsciiDigits(*passcode)) {
        config.aboutPasscode = *passcode;
    } else {
        report(QStringLiteral("Device settings: about/passcode is not exactly six digits 0-9; "
                              "the cloud link is not provisioned"));
    }

    // The QR text, checked now so a problem shows at boot and the about page never shows a
    // blank square.
    QString text;
    if (!config.qrText.isEmpty()) {
        text = config.qrText;
    } else if (config.publicKeyFile.isEmpty()) {
        config.cloudProblem = QStringLiteral("no about/publicKeyFile configured");
    } else {
        const std::optional<QByteArray> pem
            = readSmallFile(config.publicKeyFile, maxFileBytes, &why);
        if (!pem) {
            config.cloudProblem
                = QStringLiteral("about/publicKeyFile %1 %2").arg(config.publicKeyFile, why);
        } else {
            const PemKey key = PemKey::parse(*pem);
            if (!key.valid())
                config.cloudProblem = QStringLiteral("about/publicKeyFile %1: %2")
                                          .arg(config.publicKeyFile, key.problem);
            else
                text = key.qrLayout();
            if (key.valid() && !key.warning.isEmpty())
                report(QStringLiteral("Device settings: about/publicKeyFile %1: %2 (shown anyway)")
                           .arg(config.publicKeyFile, key.warning));
        }
    }
    if (!text.isEmpty()) {
        const QString source = config.qrText.isEmpty() ? QStringLiteral("about/publicKeyFile")
                                                       : QStringLiteral("about/qrText");
        const int version = qrVersionFor(text);
        if (version == 0)
            config.cloudProblem = source + QStringLiteral(" is too long for a QR code");
        else if (version > maxQrVersion)
            config.cloudProblem
                = QStringLiteral("%1 needs QR version %2; at most %3 scans on the screen")
                      .arg(source)
                      .arg(version)
                      .arg(maxQrVersion);
        else
            config.cloudQrText = text;
    }
    if (config.cloudQrText.isEmpty())
        report(QStringLiteral("Device settings: the cloud link is not provisioned: ")
            + config.cloudProblem);
    return config;
}

std::optional<int> DeviceConfig::parseRotation(const QString &text)
{
    static const QStringList allowed { QStringLiteral("0"), QStringLiteral("90"),
        QStringLiteral("180"), QStringLiteral("270") };
    if (!allowed.contains(text))
        return std::nullopt;
    return text.toInt();
}

QString DeviceConfig::localeName()
{
    // Problems with the file are reported once, by load(); here a missing value means the default.
    const std::optional<QByteArray> bytes = readSmallFile(path(), maxFileBytes, nullptr);
    const QString name = SettingsFile::parse(bytes.value_or(QByteArray()))
                             .value(QStringLiteral("device/locale"))
                             .value_or(QString());
    return name.isEmpty() ? QStringLiteral("en_US") : name;
}

void DeviceConfig::reload()
{
    current() = load(path());
}
