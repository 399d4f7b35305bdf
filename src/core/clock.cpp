#include "clock.h"

#include <QTimeZone>
#include <cstdlib>
#include <ctime>

namespace {
qint64 bootTimeMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

Clock *Clock::instance()
{
    static Clock *clock = new Clock;
    return clock;
}

Clock::Clock(QObject *parent)
    : QObject(parent)
{
    // Here, not in the initialiser list: it reads members declared after this one.
    m_lastWallMinusElapsedMs = wallMinusElapsedMs();
}

void Clock::checkStep()
{
    // Slewing (at most 0.5 ms a second) stays below this for half an hour between looks; a step
    // by NTP is larger than 0.4 s only when the clock was well off.
    constexpr qint64 stepThresholdMs = 1000;
    const qint64 now = wallMinusElapsedMs();
    const qint64 delta = now - m_lastWallMinusElapsedMs;
    if (std::abs(delta) < stepThresholdMs)
        return;
    m_lastWallMinusElapsedMs = now;
    emit stepped(delta);
}

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 Clock::nowMs() const
{
    return m_frozen ? m_frozenMs : QDateTime::currentMSecsSinceEpoch() + m_offsetMs;
}

qint64 Clock::elapsedMs() const
{
    return m_frozen ? m_frozenElapsedMs : bootTimeMs() + m_elapsedOffsetMs;
}

void Clock::advance(qint64 ms)
{
    m_elapsedOffsetMs += ms;
    if (m_frozen) {
        m_frozenMs += ms;
        m_frozenElapsedMs += ms;
        checkStep();
        emit jumped();
        return;
    }
    setOffsetMs(m_offsetMs + ms);
}

void Clock::setNow(const QDateTime &when)
{
    if (m_frozen) {
        m_frozenMs = when.toMSecsSinceEpoch();
        checkStep();
        emit jumped();
        return;
    }
    setOffsetMs(when.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch());
}

void Clock::freezeAt(const QDateTime &when)
{
    if (!m_frozen)
        m_frozenElapsedMs = elapsedMs();
    m_frozen = true;
    m_frozenMs = when.toMSecsSinceEpoch();
    checkStep();
    emit jumped();
}

void Clock::reset()
{
    m_frozen = false;
    m_elapsedOffsetMs = 0;
    setOffsetMs(0);
}

void Clock::setOffsetMs(qint64 offset)
{
    m_offsetMs = offset;
    checkStep();
    emit jumped();
}

namespace {

// Build a local date-time from a naive (zone-free) one. Calendar fields roll over by plain
// arithmetic first, so "day + 4" past the end of a month lands in the next one.
qint64 localFromNaive(const QDateTime &naive)
{
    const QDateTime local(naive.date(), naive.time(), Qt::LocalTime);
    return local.toMSecsSinceEpoch();
}

QDateTime naiveWholeSeconds(const QDateTime &from)
{
    const QDateTime local = from.toLocalTime();
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), QTimeZone::utc());
}

} // namespace

qint64 Clock::addDaysMs(const QDateTime &from, int days)
{
    return localFromNaive(naiveWholeSeconds(from).addDays(days));
}

qint64 Clock::addHoursMs(const QDateTime &from, int hours)
{
    return localFromNaive(naiveWholeSeconds(from).addSecs(qint64(hours) * 3600));
}

qint64 Clock::addSecondsMs(const QDateTime &from, int seconds)
{
    return localFromNaive(naiveWholeSeconds(from).addSecs(seconds));
}
