#pragma once

#include <QString>

// Installation data of one device (INI file; path from TAVRA_SHELL_CONFIG, default
// /etc/tavra-shell/tavra-shell.conf). Every value has a built-in default so a device without the
// file still works; secrets such as the about page's passcode live here, not in code.
class DeviceConfig
{
public:
    static const DeviceConfig &instance();
    static QString path();

    QString assetsDir;
    // The about page's lock-screen passcode (six digits) and what its QR code encodes: the text
    // verbatim when one is set, else the device's public key from a PEM "PUBLIC KEY" file.
    QString aboutPasscode;
    QString qrText;
    QString publicKeyFile;
    QString machineId;

    // Reads a file (tests point TAVRA_SHELL_CONFIG elsewhere and reload).
    static DeviceConfig load(const QString &file);
    static void reload();
    // The device's language and region ("[device] locale=", default en_US): its texts, dates and
    // the on-screen keyboard's layout. Read on its own, as start-up needs it before the
    // application object exists.
    static QString localeName();
};
