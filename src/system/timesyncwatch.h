#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

// Asks systemd-timedated (org.freedesktop.timedate1) whether the system clock is synchronised
// (its "NTPSynchronized": the kernel's maximum error below 16 s, as timedatectl shows it) and
// tells ProvisionalDates. It asks at start (the shell's own after its first frame: timedated is
// activated on demand, and its start would otherwise share the board's CPU with the shell's
// start-up; until the answer dates are written as without one), after every step of the wall clock,
// and every few minutes while a due date waits to be corrected; otherwise it stays quiet (timedated
// starts on demand and exits when idle). No answer means "cannot tell": dates are then written as
// before.
class TimeSyncWatch : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.timedate1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/timedate1");

    enum class FirstAsk { Now, Later };

    // The shell's watch; its first question waits for ask().
    static TimeSyncWatch *instance();
    explicit TimeSyncWatch(const QDBusConnection &connection, FirstAsk first = FirstAsk::Now,
        QObject *parent = nullptr);

    void ask();
    // How often to ask while a date is provisional (tests shorten it).
    void setPollMs(int ms) { m_poll.setInterval(ms); }

signals:
    // An answer (or a failure to get one) has been passed on.
    void answered();

private:
    void updatePoll();

    QDBusConnection m_connection;
    QTimer m_poll;
    bool m_asking = false;
};
