// tavra-shell-tour: the shell as it starts on a device, plus a scripted walk through its screens
// that saves a PNG per step (the demo without a display, and a review of every screen).
#include "shellstartup.h"
#include "tour.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "qmlplugins.h"

int main(int argc, char *argv[])
{
    ShellStartup::chooseSceneGraphBackend();
    ShellStartup::setUpInputMethod();
    QGuiApplication app(argc, argv);
    ShellStartup::setUpApplication();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Walks the screens of Tavra Shell and saves a PNG per step in <dir>."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("Folder for the PNGs."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    ShellStartup::startServices();
    QQmlApplicationEngine engine;
    QQuickWindow *window = ShellStartup::loadRootWindow(engine);
    if (!window)
        return 1;
    ShellStartup::showRootWindow(window);
    Tour tour(window, parser.positionalArguments().constFirst());
    tour.start();
    return app.exec();
}
