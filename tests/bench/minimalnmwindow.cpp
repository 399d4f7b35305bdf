// The shell's start-up floor: a minimal Qt Quick window (the same one Text as
// bench_minimal_window) that, like the shell, has its NetworkManager client connected before the
// first frame. The connect runs while the QML loads, as the shell's does. At the first frame it
// prints "first-frame" and tells systemd READY=1, so in the shell's unit its start is timed as the
// shell's is; then, unless --stay, the peak RSS and exit.
#include <NetworkManager.h>
#include <systemd/sd-daemon.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

struct Connect
{
    NMClient *client = nullptr;
    bool done = false;
};

void connected(GObject *, GAsyncResult *result, gpointer data)
{
    auto *connect = static_cast<Connect *>(data);
    GError *error = nullptr;
    connect->client = nm_client_new_finish(result, &error);
    if (!connect->client) {
        std::fprintf(stderr, "NetworkManager client failed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    }
    connect->done = true;
}

// "phase NAME T", T in CLOCK_MONOTONIC microseconds, as the shell's stamped start-up prints.
void phase(const char *name)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("phase %s %lld\n", name, qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    std::fflush(stdout);
}

QByteArray peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0);
    return "0";
}

} // namespace

int main(int argc, char *argv[])
{
    phase("main");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    phase("app");
    Connect connect;
    nm_client_new_async(nullptr, &connected, &connect);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/bench/Minimal.qml")));
    view.resize(1280, 800);
    phase("objects");
    // Qt's event loop is GLib's here, so libnm's connect advances in it.
    while (!connect.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    phase("nm");
    const bool stay = app.arguments().contains(QStringLiteral("--stay"));
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [stay] {
            phase("frame");
            std::puts("first-frame");
            std::fflush(stdout);
            sd_notify(0, "READY=1");
            if (stay)
                return;
            QTimer::singleShot(1000, [] {
                std::printf("vmhwm-kb=%s\n", peakRssKb().constData());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        },
        Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
