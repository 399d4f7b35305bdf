/*
 * Marks each start-up phase on standard output, and lets the first swapped frame set off the rest:
 * the last mark, a wait of one second, the memory reading and the exit. Lines are flushed at once,
 * so a reader on a pipe gets them as they happen.
 */
#include "startupprobe.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
QByteArray peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmHWM:   51200 kB" yields "51200".
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    }
    return "0";
}
} // namespace

void startupPhase(const char *name)
{
    static const bool probing = qEnvironmentVariableIsSet("TAVRA_BENCH_FIRST_FRAME");
    if (!probing)
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("phase %s %lld\n", name, qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    std::fflush(stdout);
}

void installStartupProbe(QQuickWindow *window)
{
    if (!qEnvironmentVariableIsSet("TAVRA_BENCH_FIRST_FRAME"))
        return;
    // The handle is shared because connect() returns it only after the lambda has been made, and
    // the lambda needs it to end its own connection.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        startupPhase("frame");
        std::puts("first-frame");
        std::fflush(stdout);
        QTimer::singleShot(1000, [] {
            std::printf("vmhwm-kb=%s\n", peakRssKb().constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
}
