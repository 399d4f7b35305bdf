/*
 * Waits for the first exposed Qt Quick window, then for its first swapped frame, and reports to
 * systemd from there. The application object must exist before start() is called, because it
 * becomes the parent and carries the event filter.
 */
#include "watchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>

#include <systemd/sd-daemon.h>

Watchdog::Watchdog(QObject *parent)
    : QObject(parent)
{
    uint64_t usec = 0;
    // A quarter of the unit's WatchdogSec: a tick that comes late on a busy board still lands
    // within the half that sd_watchdog_enabled(3) advises.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Microseconds to a quarter in milliseconds: 30 s is 30000000, which gives 7500. The
        // minimum of 1 keeps the interval above 0, which ready() takes to mean that a watchdog is
        // set.
        m_feed.setInterval(int(qMax<uint64_t>(usec / 4000, 1)));
        connect(&m_feed, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    }
    QCoreApplication::instance()->installEventFilter(this);
}

void Watchdog::start()
{
    static Watchdog *watchdog = nullptr;
    if (!watchdog)
        watchdog = new Watchdog(QCoreApplication::instance());
}

bool Watchdog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose) {
        if (auto *window = qobject_cast<QQuickWindow *>(watched); window && window->isExposed()) {
            // One window is enough; without this, later expose events would connect ready() again.
            QCoreApplication::instance()->removeEventFilter(this);
            // The connection type is still automatic, so ready() runs in this object's thread even
            // where the render thread swaps the frame.
            connect(window, &QQuickWindow::frameSwapped, this, &Watchdog::ready,
                Qt::SingleShotConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void Watchdog::ready()
{
    sd_notify(0, "READY=1");
    if (m_feed.interval() > 0) {
        // The first ping goes out now, since the timer's own comes one interval later.
        sd_notify(0, "WATCHDOG=1");
        m_feed.start();
    }
}
