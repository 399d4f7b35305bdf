#pragma once

#include <QObject>
#include <QTimer>

class QQuickWindow;

// Tells systemd that the shell is up (READY=1, once the first frame has been drawn) and feeds the
// unit's watchdog (WATCHDOG=1) from the user-interface thread's event loop: a hung thread stops
// feeding it and systemd restarts the shell. Outside systemd (no NOTIFY_SOCKET) it does nothing.
class Watchdog : public QObject
{
    Q_OBJECT
public:
    // Starts feeding at once (the wait for NetworkManager runs an event loop, so the feed goes on
    // through it) and reports readiness on the first frame of the first Qt Quick window shown.
    static void start();

    // Reads the unit's watchdog settings from the environment when it is made.
    explicit Watchdog(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_feed;
};
