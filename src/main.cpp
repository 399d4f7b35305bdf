// The product binary: the start-up order and nothing else. The shell has no command line of its
// own; Qt's options (-platform, -geometry, ...) still apply.
#include "diagnostics.h"
#include "platformchoice.h"
#include "shellstartup.h"
#include "startupprobe.h"
#include "watchdog.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "qmlplugins.h"

int main(int argc, char *argv[])
{
    startupPhase("main");
    // No display, no start: the unit tries again in a moment (this costs no process of its own).
    if (!PlatformChoice::awaitDisplay())
        return 1;
    ShellStartup::preparePanel();
    ShellStartup::setUpInputMethod();
    QGuiApplication app(argc, argv);
    startupPhase("app");
    ShellStartup::readFontsAside();
    Watchdog::start();
    ShellStartup::setUpApplication();
    // QGuiApplication has taken its own options; anything left is a mistake in the unit file or
    // the launcher, not a reason for the device to stay dark.
    const QStringList extra = app.arguments().mid(1);
    if (!extra.isEmpty())
        Diagnostics::line(QStringLiteral("tavra-shell takes no arguments; ignoring: ")
            + extra.join(QLatin1Char(' ')));

    ShellStartup::startServices();
    startupPhase("services");
    QQmlApplicationEngine engine;
    QQuickWindow *window = ShellStartup::loadRootWindow(engine);
    if (!window)
        return 1;
    startupPhase("objects");
    ShellStartup::awaitNetworkManager();
    startupPhase("nm");
    installStartupProbe(window);
    ShellStartup::showRootWindow(window);
    return app.exec();
}
