#pragma once

#include <QDateTime>
#include <QObject>

// The one source of "now" for the shell. Tests move it with setNow(); the offset it keeps to the
// system clock lets time keep running, so timers and countdowns behave as on a device.
// Waits measured in time passed (not wall-clock instants) read elapsedMs(): a monotonic count
// (CLOCK_BOOTTIME) that a wall-clock step (NTP, the RTC) does not move. Tests move both with
// advance() (time passes) and only the wall clock with setNow() (the clock is set).
class Clock : public QObject
{
    Q_OBJECT
public:
    static Clock *instance();

    QDateTime now() const;
    // Present time in ms since the epoch (microseconds / 1000, truncated).
    qint64 nowMs() const;
    // Offset in ms that this clock adds to the system's real-time clock.
    qint64 offsetMs() const { return m_offsetMs; }

    // Monotonic ms since boot (suspend included), not moved by setting the wall clock.
    qint64 elapsedMs() const;
    // Time passes: the wall clock and elapsedMs() move on together by `ms`.
    void advance(qint64 ms);

    void setNow(const QDateTime &when);
    void setOffsetMs(qint64 offset);
    // Stops time at an instant until setNow() moves it or reset() lets it run again (tests).
    void freezeAt(const QDateTime &when);
    bool isFrozen() const { return m_frozen; }
    void reset();

    // Wall-clock arithmetic in local time, DST-correct: the same local time of day N days later.
    static qint64 addDaysMs(const QDateTime &from, int days);
    // The same local date-time with the hour increased (48 h lands on the same wall-clock time
    // two calendar days later, 47 or 49 real hours across a DST change).
    static qint64 addHoursMs(const QDateTime &from, int hours);
    static qint64 addSecondsMs(const QDateTime &from, int seconds);

    // Wall-clock ms minus elapsedMs(): constant while time just passes, moved by a step of the
    // wall clock (NTP, the RTC, a test's setNow()).
    qint64 wallMinusElapsedMs() const { return nowMs() - elapsedMs(); }
    // Emits stepped() when the wall clock moved against the monotonic count since the last look.
    // Called where a step can first be seen (a timerfd cancelled by a clock set, a due instant
    // about to fire, a test moving the clock), so listeners run before any due task does.
    void checkStep();

signals:
    // The clock was moved (by a test, or the system's clock was set): instants must be re-checked.
    void jumped();
    // The wall clock was stepped by `deltaMs` against the monotonic count (emitted before
    // jumped()).
    void stepped(qint64 deltaMs);

private:
    explicit Clock(QObject *parent = nullptr);
    qint64 m_lastWallMinusElapsedMs = 0;
    qint64 m_offsetMs = 0;
    qint64 m_frozenMs = 0;
    qint64 m_elapsedOffsetMs = 0;
    qint64 m_frozenElapsedMs = 0;
    bool m_frozen = false;
};
