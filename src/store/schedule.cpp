#include "schedule.h"

#include "clock.h"
#include "preferencesstore.h"

namespace Schedule {

namespace {
bool setTime(const QString &key, qint64 ms)
{
    return PreferencesStore::instance()->setValue(key, QJsonValue(ms));
}
} // namespace

bool setNewSurveyDate()
{
    return setTime(surveyAt, Clock::addDaysMs(Clock::instance()->now(), 4));
}

bool setCrucialSymptomsDate(bool setZero)
{
    return setTime(crucialSymptomsAt, setZero ? 0 : Clock::addDaysMs(Clock::instance()->now(), 2));
}

bool SetProtocolStart()
{
    if (isProtocolRunning())
        return true;
    return setTime(protocolTill, Clock::addHoursMs(Clock::instance()->now(), 48));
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
