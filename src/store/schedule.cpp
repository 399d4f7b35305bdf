/*
 * Writes the survey, symptom and protocol times to the preferences store and reports each one,
 * with its interval, to ProvisionalDates.
 */
#include "schedule.h"

#include "clock.h"
#include "preferencesstore.h"
#include "provisionaldates.h"

namespace Schedule {

namespace {
// The value goes in first, because reconcile() discards a note that differs from the stored value.
// It is reported even when the file write failed, as the store keeps it in memory.
bool setTime(const QString &key, qint64 ms, ProvisionalDates::Interval interval = {})
{
    const bool written = PreferencesStore::instance()->setValue(key, QJsonValue(ms));
    ProvisionalDates::instance()->written(key, ms, interval);
    return written;
}
} // namespace

bool setNewSurveyDate()
{
    return setTime(surveyAt, Clock::addDaysMs(Clock::instance()->now(), 4), { 4, 0 });
}

bool setCrucialSymptomsDate(bool setZero)
{
    if (setZero)
        return setTime(crucialSymptomsAt, 0);
    return setTime(crucialSymptomsAt, Clock::addDaysMs(Clock::instance()->now(), 2), { 2, 0 });
}

bool SetProtocolStart()
{
    // Success without writing: a running protocol keeps its end.
    if (isProtocolRunning())
        return true;
    return setTime(protocolTill, Clock::addHoursMs(Clock::instance()->now(), 48), { 0, 48 });
}

bool SetProtocolLater()
{
    if (isProtocolRunning())
        return true;
    return setTime(protocolTill, 0);
}

bool isProtocolRunning()
{
    const std::optional<qint64> till = PreferencesStore::instance()->timeValue(protocolTill);
    return till && Clock::instance()->nowMs() < *till;
}

} // namespace Schedule
