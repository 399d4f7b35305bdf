#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// A one-shot timer for a wall-clock instant (ms since the epoch on the shell's Clock). Unlike a
// QTimer interval it fires when the wall clock reaches the instant even if the clock was set
// forward or back meanwhile (a board without a real-time clock gets its time from the network),
// and it works for instants more than 24.8 days away. An instant already past fires on the next
// turn of the event loop.
class InstantTimer : public QObject
{
    Q_OBJECT
public:
    explicit InstantTimer(QObject *parent = nullptr);
    ~InstantTimer() override;

    void start(qint64 instantMs);
    void stop();
    bool isActive() const { return m_active; }
    qint64 instant() const { return m_instantMs; }

    // Fire-and-forget task at an instant; it is dropped with its context object.
    static InstantTimer *at(qint64 instantMs, QObject *context, std::function<void()> task);

signals:
    void timeout();

private:
    void arm();
    void onReadable();
    void fire();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    qint64 m_instantMs = 0;
    bool m_active = false;
    bool m_firePending = false;
};
