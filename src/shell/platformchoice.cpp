/*
 * Probes device nodes under a root folder to pick a Qt platform plugin, then passes the choice to
 * Qt through environment variables, which Qt reads when the application object is built.
 */
#include "platformchoice.h"

#include "scenegraphchoice.h"

#include <QDir>
#include <QFile>

namespace PlatformChoice {

Choice choiceFor(const QString &rootPath)
{
    const QDir root(rootPath);
    if (SceneGraphChoice::hasHardwareRendering(rootPath))
        return { QByteArrayLiteral("eglfs"), false };
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out.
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
    // A value already set, even 0, is kept.
    if (choice.drmDumbBuffers && !qEnvironmentVariableIsSet("QT_QPA_FB_DRM"))
        qputenv("QT_QPA_FB_DRM", "1");
}

} // namespace PlatformChoice
