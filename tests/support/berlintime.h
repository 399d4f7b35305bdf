#pragma once

#include <QDateTime>

#include <ctime>

// A local date-time of the tests, whose local zone is Berlin's. The zone is set before the first
// local date-time is made: a 32-bit build fixes a local date-time's UTC offset when it is made,
// so one made before the zone was set keeps the old zone's offset.
inline QDateTime berlinTime(QDate date, QTime time)
{
    static const bool zoneSet = [] {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
        return true;
    }();
    Q_UNUSED(zoneSet);
    return QDateTime(date, time, Qt::LocalTime);
}
