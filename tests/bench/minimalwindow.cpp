// The yardstick for start-up figures: a minimal Qt Quick window with one Text, built and measured
// exactly like the shell (same backend choice, same probe).
#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickView view;
    const bool pulse = app.arguments().contains(QStringLiteral("--pulse"));
    view.setSource(QUrl(
        pulse ? QStringLiteral("qrc:/bench/Pulse.qml") : QStringLiteral("qrc:/bench/Minimal.qml")));
    view.resize(1280, 800);
    // --idle: the window stays open, for the idle CPU baseline.
    const bool idle = app.arguments().contains(QStringLiteral("--idle"));
    if (!pulse && !idle) {
        QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
            static bool once = false;
            if (once)
                return;
            once = true;
            std::puts("first-frame");
            std::fflush(stdout);
            QTimer::singleShot(1000, [] {
                QFile status(QStringLiteral("/proc/self/status"));
                status.open(QIODevice::ReadOnly);
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmHWM:"))
                        std::printf(
                            "vmhwm-kb=%s\n", line.mid(6).trimmed().split(' ').value(0).constData());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    }
    view.show();
    return app.exec();
}
