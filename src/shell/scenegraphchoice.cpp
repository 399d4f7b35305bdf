/*
 * Looks for a usable GPU through device nodes, sysfs and installed Mesa drivers, and switches Qt
 * Quick to its software renderer when none is found. The probe takes a root folder, and the
 * platform plugin choice uses it too, so both decisions rest on the same test.
 */
#include "scenegraphchoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace SceneGraphChoice {

namespace {

// Kernel drivers whose Mesa driver is picked by PCI id, under another name than the kernel's.
bool isPciGpuDriver(const QString &driver)
{
    static const QStringList drivers { QStringLiteral("i915"), QStringLiteral("xe"),
        QStringLiteral("amdgpu"), QStringLiteral("radeon") };
    return drivers.contains(driver);
}

bool hasDriDriver(const QDir &root, const QString &driver)
{
    // A kernel driver named v3d needs v3d_dri.so in one of the folders below.
    const QString file = driver + QStringLiteral("_dri.so");
    QStringList dirs { QStringLiteral("usr/lib/dri"), QStringLiteral("usr/lib64/dri") };
    // Debian's multiarch folders: usr/lib/<triplet>/dri.
    const QDir lib(root.filePath(QStringLiteral("usr/lib")));
    for (const QString &sub : lib.entryList({ QStringLiteral("*-linux-*") }, QDir::Dirs))
        dirs << QStringLiteral("usr/lib/") + sub + QStringLiteral("/dri");
    for (const QString &dir : std::as_const(dirs)) {
        if (QFile::exists(root.filePath(dir + QLatin1Char('/') + file)))
            return true;
    }
    return false;
}

} // namespace

bool hasHardwareRendering(const QString &rootPath)
{
    const QDir root(rootPath);
    // Vendor GPUs bring their own EGL and device nodes outside /dev/dri.
    for (const char *node : { "dev/mali0", "dev/galcore", "dev/pvr_sync" }) {
        if (QFile::exists(root.filePath(QLatin1String(node))))
            return true;
    }
    // A render node alone is not enough; its driver must also pass the checks below.
    const QStringList renderNodes
        = QDir(root.filePath(QStringLiteral("dev/dri")))
              .entryList({ QStringLiteral("renderD*") }, QDir::Files | QDir::System);
    for (const QString &node : renderNodes) {
        const QFileInfo link(root.filePath(
            QStringLiteral("sys/class/drm/") + node + QStringLiteral("/device/driver")));
        // The link's target ends in the driver's name, so a path ending in drivers/i915 gives
        // i915. Without a link the name is empty and the node is skipped.
        const QString driver = QFileInfo(link.symLinkTarget()).fileName();
        if (driver.isEmpty())
            continue;
        if (isPciGpuDriver(driver) || hasDriDriver(root, driver))
            return true;
    }
    return false;
}

void apply()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    // Qt Quick needs the graphics API chosen before the first window is created.
    if (!hasHardwareRendering())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace SceneGraphChoice
