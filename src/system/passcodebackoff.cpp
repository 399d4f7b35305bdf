/*
 * Keeps the count of wrong entries and the end of the present wait in one process-wide state,
 * mirrored in a small JSON file. Questions and wrong entries first load the file if memory is not
 * filled yet; wrongEntry() then changes the state and writes it out, while clear() resets memory
 * and removes the file. The end of a wait is stored on both the boot clock and the wall clock, and
 * load() picks one by comparing boot ids.
 */
#include "passcodebackoff.h"

#include "bootid.h"
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "smallfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <unistd.h>

namespace PasscodeBackOff {

namespace {

struct State
{
    // Tells a count of zero from a file not yet read.
    bool loaded = false;
    int wrong = 0;
    qint64 waitMs = 0; // length of the present wait
    qint64 untilElapsedMs = 0; // its end on the boot clock, valid in this boot
};
State s_state;

// Takes whole numbers from 0 to below 9.0e15, a range in which a double holds every integer
// exactly; a missing key, a string or 3.5 gives nullopt.
std::optional<qint64> integer(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    const double d = v.toDouble(-1);
    if (!v.isDouble() || !std::isfinite(d) || std::floor(d) != d || d < 0 || d >= 9.0e15)
        return std::nullopt;
    return qint64(d);
}

void load()
{
    // Marked as loaded before anything can return early, so a missing or unreadable file is not
    // read again at each question.
    s_state = State { .loaded = true };
    const QString path = filePath();
    if (path.isEmpty() || !QFile::exists(path))
        return;
    QString problem;
    const auto bytes = readSmallFile(path, 4096, &problem);
    // A failed read and broken JSON both end as an empty object, so the checks below catch them
    // together.
    const QJsonObject o = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
    const auto wrong = integer(o, "wrong");
    const auto waitMs = integer(o, "waitMs");
    const auto untilElapsed = integer(o, "untilElapsedMs");
    const auto untilWall = integer(o, "untilWallMs");
    if (!wrong || !waitMs || !untilElapsed || !untilWall || *waitMs > maxWaitMs) {
        // Unreadable: the guesser gains nothing by breaking the file, the count goes on from the
        // free entries' end.
        Diagnostics::line(QStringLiteral("Passcode wait state %1 is unreadable; counting wrong "
                                         "entries from the last free one")
                              .arg(path));
        // No wait runs yet, but the next wrong entry is the sixth and starts one of 1 s.
        s_state.wrong = freeWrongEntries;
        return;
    }
    s_state.wrong = int(qMin<qint64>(*wrong, 1000));
    s_state.waitMs = *waitMs;
    Clock *clock = Clock::instance();
    // Two empty boot ids would be equal without proving the same boot, so they go to the wall
    // clock.
    if (o.value(QLatin1String("boot")).toString() == bootId() && !bootId().isEmpty()) {
        s_state.untilElapsedMs = *untilElapsed;
    } else {
        // Another boot: what is left of the wait by the wall clock, at most the whole wait.
        const qint64 left = qBound<qint64>(0, *untilWall - clock->nowMs(), *waitMs);
        // With a 32 s wait stored and its end 5 s ahead on the wall clock, 5 s are left; an end an
        // hour ahead is cut to 32 s, and one already past gives 0.
        s_state.untilElapsedMs = clock->elapsedMs() + left;
    }
}

void ensureLoaded()
{
    if (!s_state.loaded)
        load();
}

void save()
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    Clock *clock = Clock::instance();
    const qint64 left = qMax<qint64>(0, s_state.untilElapsedMs - clock->elapsedMs());
    const QJsonObject o {
        { QStringLiteral("wrong"), s_state.wrong },
        { QStringLiteral("waitMs"), s_state.waitMs },
        { QStringLiteral("boot"), bootId() },
        { QStringLiteral("untilElapsedMs"), s_state.untilElapsedMs },
        { QStringLiteral("untilWallMs"), clock->nowMs() + left },
    };
    // QSaveFile replaces the target only at commit(), so a failed step leaves the previous file in
    // place.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) >= 0;
    // On the disk before the keypad takes the next entry: a power cut must not undo the count.
    ok = ok && file.flush() && ::fsync(file.handle()) == 0;
    ok = ok && file.commit();
    if (!ok)
        Diagnostics::line(QStringLiteral("Passcode wait state %1 cannot be written: %2")
                              .arg(path, file.errorString()));
}

} // namespace

QString filePath()
{
    const QString dir = PreferencesStore::dataDirectory();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/passcode_backoff.json");
}

int wrongInRow()
{
    ensureLoaded();
    return s_state.wrong;
}

qint64 waitLeftMs()
{
    ensureLoaded();
    return qMax<qint64>(0, s_state.untilElapsedMs - Clock::instance()->elapsedMs());
}

void wrongEntry()
{
    ensureLoaded();
    ++s_state.wrong;
    if (s_state.wrong > freeWrongEntries) {
        // The sixth wrong entry gives 0 doublings and 1000 ms, the seventh 2000, the eleventh
        // 32000; the twelfth gives 64000, cut to 60000. The limit of 6 keeps the shift in range
        // however high the count goes.
        const int doublings = qMin(s_state.wrong - freeWrongEntries - 1, 6);
        s_state.waitMs = qMin(1000 << doublings, maxWaitMs);
        s_state.untilElapsedMs = Clock::instance()->elapsedMs() + s_state.waitMs;
    }
    save();
}

void clear()
{
    s_state = State { .loaded = true };
    const QString path = filePath();
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        Diagnostics::line(QStringLiteral("Passcode wait state %1 cannot be removed").arg(path));
}

void reload()
{
    s_state = State {};
}

} // namespace PasscodeBackOff
