/*
 * Looks at device files to pick the Qt platform plugin, hands the pick to Qt through environment
 * variables, and waits until a device that the platform draws on can be opened. The environment
 * links the steps: apply() writes QT_QPA_PLATFORM and QT_QPA_FB_DRM, displayNeed() turns whatever
 * they hold into device patterns, and awaitDisplay() polls those patterns. Qt reads the variables
 * when the application object is made, so a later change has no effect.
 */
#include "platformchoice.h"

#include "diagnostics.h"
#include "scenegraphchoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace PlatformChoice {

// The order of the tests is the rule: a GPU wins, then a KMS card, then the framebuffer device. A
// KMS driver may offer an emulated /dev/fb0 as well, so testing fb0 first would hide the card.
Choice choiceFor(const QString &rootPath)
{
    const QDir root(rootPath);
    if (SceneGraphChoice::hasHardwareRendering(rootPath))
        return { QByteArrayLiteral("eglfs"), false };
    // Device nodes are not regular files, so QDir::Files alone would skip them; QDir::System lets
    // them through.
    const QStringList cards
        = QDir(root.filePath(QStringLiteral("dev/dri")))
              .entryList({ QStringLiteral("card*") }, QDir::Files | QDir::System);
    if (!cards.isEmpty())
        return { QByteArrayLiteral("linuxfb"), true };
    if (QFile::exists(root.filePath(QStringLiteral("dev/fb0"))))
        return { QByteArrayLiteral("linuxfb"), false };
    return {};
}

void apply()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    const Choice choice = choiceFor();
    if (choice.platform.isEmpty())
        return;
    qputenv("QT_QPA_PLATFORM", choice.platform);
    // A value already set stays, so QT_QPA_FB_DRM=0 keeps linuxfb on the framebuffer device even
    // where a card was found.
    if (choice.drmDumbBuffers && !qEnvironmentVariableIsSet("QT_QPA_FB_DRM"))
        qputenv("QT_QPA_FB_DRM", "1");
}

DisplayNeed displayNeed()
{
    const QString spec = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Options follow the plugin name after colons: "linuxfb:fb=/dev/fb1" gives "linuxfb".
    const QString platform = spec.section(QLatin1Char(':'), 0, 0);
    if (platform.isEmpty()) {
        // On a desk's session Qt draws in its window; on a console the shell chooses: eglfs or
        // linuxfb on a KMS display, linuxfb on a framebuffer device.
        if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
            return {};
        return { { QStringLiteral("/dev/dri/card*"), QStringLiteral("/dev/fb0") },
            QStringLiteral("no display device (/dev/dri/card*, /dev/fb0)") };
    }
    if (platform == QLatin1String("eglfs")) {
        const QString integration = qEnvironmentVariableIsSet("QT_QPA_EGLFS_INTEGRATION")
            ? qEnvironmentVariable("QT_QPA_EGLFS_INTEGRATION")
            : QStringLiteral("eglfs_kms");
        if (integration != QLatin1String("eglfs_kms")
            && integration != QLatin1String("eglfs_kms_egldevice"))
            return {};
        return { { QStringLiteral("/dev/dri/card*") },
            QStringLiteral("no KMS display device (/dev/dri/card*) for QT_QPA_PLATFORM=") + spec };
    }
    if (platform == QLatin1String("linuxfb")) {
        const QString drm = qEnvironmentVariable("QT_QPA_FB_DRM");
        if (!drm.isEmpty() && drm != QLatin1String("0"))
            return { { QStringLiteral("/dev/dri/card*") },
                QStringLiteral("no KMS display device (/dev/dri/card*) for QT_QPA_PLATFORM=%1 "
                               "with QT_QPA_FB_DRM")
                    .arg(spec) };
        QString fb = QStringLiteral("/dev/fb0");
        const QStringList options = spec.split(QLatin1Char(':')).mid(1);
        // With "linuxfb:fb=/dev/fb1:rotation=90" the options are "fb=/dev/fb1" and "rotation=90",
        // and fb becomes /dev/fb1. The last fb= wins.
        for (const QString &option : options) {
            if (option.startsWith(QLatin1String("fb=")))
                fb = option.mid(3);
        }
        return { { fb }, QStringLiteral("no framebuffer %1 for QT_QPA_PLATFORM=%2").arg(fb, spec) };
    }
    return {};
}

namespace {

// Expands a star in the file name only, not in the folders. A plain path comes back unchecked, so
// ready() finds out whether it exists.
QStringList expand(const QString &pattern)
{
    const QFileInfo info(pattern);
    if (!info.fileName().contains(QLatin1Char('*')))
        return { pattern };
    QStringList paths;
    const QDir dir = info.dir();
    for (const QString &name : dir.entryList({ info.fileName() }, QDir::Files | QDir::System))
        paths.append(dir.filePath(name));
    return paths;
}

// udev has run its rules for the device (group, permissions) once its database entry is written:
// best effort, bounded, and skipped where no udev runs.
void awaitUdev(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode)
        || !QFileInfo::exists(QStringLiteral("/run/udev/data")))
        return;
    // The entry is named by device number: major 226, minor 0 gives c226:0.
    const QString entry
        = QStringLiteral("/run/udev/data/c%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    // At most 50 waits of 100 ms, so 5 s; after that the caller goes on without the entry.
    for (int tries = 50; tries > 0 && !QFileInfo::exists(entry); --tries)
        QThread::msleep(100);
}

bool ready(const QStringList &devices)
{
    for (const QString &pattern : devices) {
        for (const QString &path : expand(pattern)) {
            // Fails for a missing node and for one whose permissions do not yet admit this user,
            // so both count as not ready and are polled again.
            if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0) {
                awaitUdev(path);
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool awaitDisplay()
{
    const DisplayNeed need = displayNeed();
    if (need.devices.isEmpty())
        return true;
    bool ok = false;
    const int wait = qEnvironmentVariableIntValue("TAVRA_DISPLAY_WAIT", &ok);
    // Two tries per second of waiting: the default 10 gives 20 sleeps of 500 ms and 21 checks. The
    // check comes before the test of tries, so a wait of 0 or less still checks once.
    for (int tries = 2 * (ok ? wait : 10);; --tries) {
        if (ready(need.devices))
            return true;
        if (tries <= 0)
            break;
        QThread::msleep(500);
    }
    QString runtime = qEnvironmentVariable("RUNTIME_DIRECTORY");
    if (runtime.isEmpty())
        runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QStringLiteral("/run/tavra-shell"));
    QFile mark(runtime + QStringLiteral("/no-display.reported"));
    // Only the mark's existence counts, so opening it for writing is enough. If it cannot be
    // created, the next start prints the line again.
    if (!mark.exists()) {
        Diagnostics::line(QStringLiteral("No display: %1; the shell starts once it appears "
                                         "(checked at every restart, reported once per boot; see "
                                         "/usr/share/doc/tavra-shell/device.md)")
                              .arg(need.missing));
        (void)mark.open(QIODevice::WriteOnly);
    }
    return false;
}

} // namespace PlatformChoice
