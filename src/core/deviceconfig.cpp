#include "deviceconfig.h"

#include "diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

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

// A device without its configuration still serves the user, on the built-in values; one line
// says why, so a typo in the unit's path or a wrong file mode is found in the journal.
void reportIfUnreadable(const QString &file)
{
    QString why;
    QFile probe(file);
    if (!QFileInfo::exists(file))
        why = QStringLiteral("not found");
    else if (QFileInfo(file).isDir())
        why = QStringLiteral("is a directory");
    else if (!probe.open(QIODevice::ReadOnly))
        why = QStringLiteral("cannot be read: ") + probe.errorString();
    if (!why.isEmpty())
        Diagnostics::line(QStringLiteral("Device configuration %1 %2; using the built-in defaults")
                              .arg(file, why));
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

DeviceConfig DeviceConfig::load(const QString &file)
{
    // QSettings reads nothing from a missing or unreadable file, so the defaults below apply.
    reportIfUnreadable(file);
    QSettings ini(file, QSettings::IniFormat);
    DeviceConfig config;
    const QString assets = ini.value(QStringLiteral("assets/dir")).toString();
    config.assetsDir = assets.isEmpty() ? defaultAssetsDir() : assets;
    // The built-in defaults are the design's; a device maker sets its own per device.
    config.aboutPasscode
        = ini.value(QStringLiteral("about/passcode"), QStringLiteral("517382")).toString();
    config.qrText = ini.value(QStringLiteral("about/qrText")).toString();
    config.publicKeyFile = ini.value(QStringLiteral("about/publicKeyFile")).toString();
    config.machineId
        = ini.value(QStringLiteral("device/machineId"), QStringLiteral("abd-01")).toString();
    return config;
}

QString DeviceConfig::localeName()
{
    const QString name = QSettings(path(), QSettings::IniFormat)
                             .value(QStringLiteral("device/locale"), QStringLiteral("en_US"))
                             .toString();
    return name.isEmpty() ? QStringLiteral("en_US") : name;
}

void DeviceConfig::reload()
{
    current() = load(path());
}
