// tavra-shell-tour: the shell as it starts on a device, plus a scripted walk through its screens
// that saves a PNG per step (the demo without a display, and a review of every screen).
#include "scenegraphchoice.h"
#include "shellstartup.h"
#include "tour.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "qmlplugins.h"

int main(int argc, char *argv[])
{
    // The tour draws offscreen or in a desk's window; it never takes a panel's console.
    SceneGraphChoice::apply();
    ShellStartup::setUpInputMethod();
    QGuiApplication app(argc, argv);
    ShellStartup::setUpApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Walks the screens of Tavra Shell and saves a PNG per step in <dir>."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNGs."));
    const QCommandLineOption check(QStringLiteral("check"),
        QStringLiteral("Check every screen (texts, touch targets, names); fail on any problem."));
    const QCommandLineOption size(QStringLiteral("size"),
        QStringLiteral("Window size, e.g. 800x480 (default 1280x800)."), QStringLiteral("WxH"));
    parser.addOption(check);
    parser.addOption(size);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    ShellStartup::startServices();
    QQmlApplicationEngine engine;
    QQuickWindow *window = ShellStartup::loadRootWindow(engine);
    if (!window)
        return 1;
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        const int w = wh.value(0).toInt();
        const int h = wh.value(1).toInt();
        if (wh.size() != 2 || w <= 0 || h <= 0) {
            qWarning("--size takes WxH, e.g. 800x480");
            return 2;
        }
        window->resize(w, h);
    }
    ShellStartup::awaitNetworkManager();
    ShellStartup::showRootWindow(window);
    Tour tour(window, parser.positionalArguments().constFirst());
    tour.setChecking(parser.isSet(check));
    tour.start();
    return app.exec();
}
