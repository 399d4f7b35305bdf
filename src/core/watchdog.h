#pragma once

#include <QObject>
#include <QTimer>

class QQuickWindow;

// Tells systemd that the shell is up (READY=1, once the first frame has been drawn) and from then
// on feeds the unit's watchdog (WATCHDOG=1) from the user-interface thread's event loop: a hung
// thread stops feeding it and systemd restarts the shell. Nothing is fed before READY=1, since a
// ping arms systemd's watchdog and a slow first frame would then be killed on every start (start-up
// has the unit's start timeout instead). Outside systemd (no NOTIFY_SOCKET) it does nothing.
class Watchdog : public QObject
{
    Q_OBJECT
public:
    // Reports readiness on the first frame of the first Qt Quick window shown, and starts feeding
    // then.
    static void start();

    // Reads the unit's watchdog settings from the environment when it is made.
    explicit Watchdog(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ready();

    QTimer m_feed;
};
