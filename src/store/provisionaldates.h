#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Due dates written as "now + N" while the system clock was known not to be synchronised (a board
// without a battery-backed clock boots with an old time until NTP corrects it). Each such date is
// noted in the store with the monotonic time of its writing; when the wall clock is stepped, the
// date is recomputed from the corrected time of that writing. A date that had come before the
// step stays due; one later than the recomputed date is kept, but never further ahead than its
// interval from now. Once the clock is synchronised the notes are dropped. Dates written while the
// clock is synchronised, or while nobody can tell, are never touched.
class ProvisionalDates : public QObject
{
    Q_OBJECT
public:
    enum class Sync { Unknown, No, Yes };
    struct Interval
    {
        int days = 0;
        int hours = 0;
    };

    // The store's member holding the notes; missing in files from before it existed, and absent
    // again once nothing is provisional.
    static inline const QString storeKey = QStringLiteral("provisional_dates");

    static ProvisionalDates *instance();

    // `key` was just written with `value` = now + `interval` (an empty interval: a fixed value).
    void written(const QString &key, qint64 value, Interval interval);

    Sync sync() const { return m_sync; }
    void setSync(Sync sync);
    // Whether any date is noted as provisional (the sync watch asks again while one is).
    bool hasDates();

    // Recomputes the noted dates for a wall clock stepped since their writing.
    void reconcile();

signals:
    void datesChanged();

private:
    explicit ProvisionalDates(QObject *parent = nullptr);
    QJsonObject notes(bool *dropped);
    void saveNotes(const QJsonObject &notes);

    Sync m_sync = Sync::Unknown;
};
