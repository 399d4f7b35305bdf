/*
 * Corrects due dates after the wall clock is set by using the difference wall minus monotonic
 * time, which stays level while time merely passes and jumps with a step. written() notes that
 * difference beside the date; reconcile() compares it with the present one and moves the date in
 * the preferences store. The notes are themselves one member of that store, read afresh through
 * notes() at each use and tied to the current bootId(). Reaching Sync::Yes runs one last
 * correction and then clears them.
 */
#include "provisionaldates.h"

#include "bootid.h"
#include "clock.h"
#include "diagnostics.h"
#include "healthdiagnostics.h"
#include "preferencesstore.h"

#include <QDateTime>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A smaller shift leaves the note's offset as it was, so slow drift adds up over several calls and
// is corrected once the total reaches a second.
constexpr qint64 stepThresholdMs = 1000;
const QString bootMember = QStringLiteral("boot");

std::optional<qint64> integer(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies just under 2^53 (about 9.007e15), so each accepted double holds its integer
    // exactly and the cast cannot overflow.
    if (!std::isfinite(d) || std::floor(d) != d || std::abs(d) >= 9.0e15)
        return std::nullopt;
    return qint64(d);
}

struct Note
{
    qint64 value = 0;
    qint64 offset = 0; // wall minus monotonic ms when written (or last corrected)
    qint64 elapsed = 0; // monotonic ms when written
    ProvisionalDates::Interval interval;
};

// A value that is not an object turns into an empty one here and fails on its missing members. The
// ranges are checked before the casts to int: at most 366 days or 8784 hours, and not both zero,
// since a note without an interval could not be recomputed.
std::optional<Note> parseNote(const QJsonValue &v)
{
    const QJsonObject o = v.toObject();
    const auto value = integer(o.value(QLatin1String("value")));
    const auto offset = integer(o.value(QLatin1String("offset")));
    const auto elapsed = integer(o.value(QLatin1String("elapsed")));
    // An interval has days or hours; the other one is left out.
    const auto count = [&](const char *name) {
        const QJsonValue c = o.value(QLatin1String(name));
        return c.isUndefined() ? std::optional<qint64>(0) : integer(c);
    };
    const auto days = count("days");
    const auto hours = count("hours");
    if (!value || !offset || !elapsed || !days || !hours || *days < 0 || *days > 366 || *hours < 0
        || *hours > 24 * 366 || (*days == 0 && *hours == 0))
        return std::nullopt;
    return Note { *value, *offset, *elapsed, { int(*days), int(*hours) } };
}

QJsonObject toJson(const Note &n)
{
    QJsonObject o { { QStringLiteral("value"), n.value }, { QStringLiteral("offset"), n.offset },
        { QStringLiteral("elapsed"), n.elapsed } };
    if (n.interval.days)
        o.insert(QStringLiteral("days"), n.interval.days);
    if (n.interval.hours)
        o.insert(QStringLiteral("hours"), n.interval.hours);
    return o;
}

// With both parts set, the days alone count.
qint64 after(const QDateTime &from, ProvisionalDates::Interval interval)
{
    return interval.days ? Clock::addDaysMs(from, interval.days)
                         : Clock::addHoursMs(from, interval.hours);
}

QString stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(Qt::ISODate);
}

} // namespace

ProvisionalDates *ProvisionalDates::instance()
{
    static auto *dates = new ProvisionalDates;
    return dates;
}

ProvisionalDates::ProvisionalDates(QObject *parent)
    : QObject(parent)
{
    // Before the store was first read nothing can have been noted in this run; notes of an
    // earlier run are taken up by the first explicit reconcile() at start.
    connect(Clock::instance(), &Clock::stepped, this, [this] {
        if (PreferencesStore::instance()->isLoaded())
            reconcile();
    });
}

// Sets *dropped when the stored member holds something the result leaves out. The caller must then
// save the result, or the same diagnostic would be printed at every read.
QJsonObject ProvisionalDates::notes(bool *dropped)
{
    *dropped = false;
    const std::optional<QJsonValue> stored = PreferencesStore::instance()->value(storeKey);
    if (!stored)
        return {};
    if (!stored->isObject()) {
        Diagnostics::line(
            QStringLiteral("Preference \"%1\" is not an object; ignored").arg(storeKey));
        *dropped = true;
        return {};
    }
    QJsonObject object = stored->toObject();
    if (object.value(bootMember).toString() != bootId()) {
        // Written before a reboot: the monotonic count they were measured on is gone.
        Diagnostics::line(QStringLiteral("Due dates written before the clock was set, before a "
                                         "restart of the device, stay as written"));
        *dropped = true;
        return {};
    }
    // The boot entry is no note and would fail parseNote(); saveNotes() puts it back.
    object.remove(bootMember);
    for (auto it = object.begin(); it != object.end();) {
        if (!parseNote(it.value())) {
            Diagnostics::line(
                QStringLiteral("Preference \"%1\": unreadable note for \"%2\"; ignored")
                    .arg(storeKey, it.key()));
            it = object.erase(it);
            *dropped = true;
        } else {
            ++it;
        }
    }
    return object;
}

void ProvisionalDates::saveNotes(const QJsonObject &notes)
{
    auto *store = PreferencesStore::instance();
    if (notes.isEmpty()) {
        if (store->value(storeKey))
            store->removeValue(storeKey);
    } else {
        QJsonObject withBoot = notes;
        withBoot.insert(bootMember, bootId());
        store->setValue(storeKey, withBoot);
    }
    emit datesChanged();
}

bool ProvisionalDates::hasDates()
{
    bool dropped = false;
    const QJsonObject current = notes(&dropped);
    if (dropped)
        saveNotes(current);
    return !current.isEmpty();
}

void ProvisionalDates::written(const QString &key, qint64 value, Interval interval)
{
    auto *clock = Clock::instance();
    // A step not yet seen belongs to the dates written before it.
    clock->checkStep();
    bool dropped = false;
    QJsonObject current = notes(&dropped);
    // Sync::Unknown is not enough to make a date provisional. A write that is not provisional
    // still removes an older note for the key, or a fixed date equal to the noted one would later
    // be moved.
    const bool provisional
        = m_sync == Sync::No && (interval.days > 0 || interval.hours > 0) && value != 0;
    if (provisional) {
        current.insert(
            key, toJson(Note { value, clock->wallMinusElapsedMs(), clock->elapsedMs(), interval }));
    } else if (!current.contains(key) && !dropped) {
        return;
    } else {
        current.remove(key);
    }
    saveNotes(current);
}

void ProvisionalDates::setSync(Sync sync)
{
    if (m_sync == sync)
        return;
    // Set before the call, because reconcile() reads m_sync to decide whether the notes are
    // cleared.
    m_sync = sync;
    if (sync == Sync::Yes)
        reconcile();
}

void ProvisionalDates::reconcile()
{
    auto *store = PreferencesStore::instance();
    bool dropped = false;
    QJsonObject current = notes(&dropped);
    if (current.isEmpty()) {
        if (dropped)
            saveNotes(current);
        return;
    }
    const QJsonObject before = current;
    auto *clock = Clock::instance();
    const qint64 offsetNow = clock->wallMinusElapsedMs();
    const qint64 elapsedNow = clock->elapsedMs();
    const QDateTime now = clock->now();
    QStringList moved;
    qint64 step = 0;
    for (auto it = current.begin(); it != current.end();) {
        // Safe to dereference: notes() has already left out every entry that does not parse.
        Note note = *parseNote(it.value());
        const std::optional<qint64> stored = store->timeValue(it.key());
        if (!stored || *stored != note.value) {
            // Written again since (another path, or a fixed value): not ours to move.
            it = current.erase(it);
            continue;
        }
        const qint64 delta = offsetNow - note.offset;
        if (std::abs(delta) < stepThresholdMs) {
            ++it;
            continue;
        }
        step = delta;
        // What the clock would show now without the step.
        const qint64 unsteppedNow = elapsedNow + note.offset;
        // Example in minutes: written at elapsed 10 with offset 100 and 2 hours, so stored is 230.
        // At elapsed 30 the offset has become 1100: the writing moves to 1110, and next is 1230,
        // below the cap of 1130 + 120 = 1250. Had the offset dropped to 40 instead, the recomputed
        // 170 would lose to the stored 230, which the cap of 70 + 120 then lowers to 190.
        qint64 next = *stored;
        if (*stored > unsteppedNow) {
            // Not yet due: from the corrected moment of writing, never later than a date written
            // now, and never earlier than stored.
            const QDateTime writtenAt = QDateTime::fromMSecsSinceEpoch(note.elapsed + offsetNow);
            next = std::min(
                std::max(*stored, after(writtenAt, note.interval)), after(now, note.interval));
        }
        // Updated even when the date stays put, so that the next call measures only a later step
        // and does not count this one twice.
        note.offset = offsetNow;
        if (next != *stored) {
            store->setValue(it.key(), next);
            // The note must follow the store, or the next call would take the date for one written
            // elsewhere and drop its note.
            note.value = next;
            moved.append(QStringLiteral("%1 %2 -> %3").arg(it.key(), stamp(*stored), stamp(next)));
        }
        it.value() = toJson(note);
        ++it;
    }
    // Cleared only after the loop, so the step that came with synchronisation has been applied
    // first.
    if (m_sync == Sync::Yes)
        current = {};
    if (current != before || dropped)
        saveNotes(current);
    // The step printed is that of the last note found shifted, with the fraction cut off: 90500 ms
    // reads as 90 s.
    if (!moved.isEmpty()) {
        // The moved dates are the patient's schedule: kept out of a support archive.
        HealthDiagnostics::line(
            QStringLiteral("Clock set by %1 s: due dates written before moved: %2")
                .arg(step / 1000)
                .arg(moved.join(QStringLiteral(", "))));
    }
}
