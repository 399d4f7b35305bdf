/*
 * On request, hooks the window's first presented frame to print a marker and, a second later, the
 * peak memory from /proc.
 */
#include "startupprobe.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {
// "VmHWM:   51234 kB" yields "51234"; "0" stands for an unreadable or absent value.
QByteArray peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "0";
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0);
    }
    return "0";
}
} // namespace

void installStartupProbe(QQuickWindow *window)
{
    if (!qEnvironmentVariableIsSet("TAVRA_BENCH_FIRST_FRAME"))
        return;
    // Shared on the heap because the handle exists only after connect returns, yet the lambda
    // needs it to disconnect itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        std::puts("first-frame");
        std::fflush(stdout);
        QTimer::singleShot(1000, [] {
            std::printf("vmhwm-kb=%s\n", peakRssKb().constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
}
