/*
 * Pins down wall-clock arithmetic and one-shot timers that wait for an instant on an adjustable
 * clock. The arithmetic is built and checked in Berlin time, so some rows cross a change of
 * offset. The timer tests share one Clock instance and shift its offset to make time jump; init()
 * resets it before each test, so a jump does not leak into the next. Where a timer must stay
 * silent, a second timer due later runs first.
 */
#include "clock.h"
#include "instanttimer.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {
// The zone is process-wide and stays set after a test. tzset() makes the C library read TZ again;
// without it the old zone could stay in use.
void setZone(const char *tz)
{
    qputenv("TZ", tz);
    ::tzset();
}

// Reads the fields in whatever zone the process has at the moment of the call, so setZone() must
// come first, also while a data table is being built.
qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// "Nothing fired" means something only once the timer under test had its chance: a task of the
// same kind, due `ms` from now (after the instant under test), has run first. Its wait may take
// as long as a loaded machine needs.
bool ranAfter(int ms)
{
    InstantTimer reference;
    QSignalSpy ran(&reference, &InstantTimer::timeout);
    reference.start(Clock::instance()->nowMs() + ms);
    return ran.wait(30000) || ran.count() == 1;
}

// The next turns of the event loop have run (where a past instant would fire).
bool nextTurnsRan()
{
    return ranAfter(0);
}
} // namespace

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::instance()->reset(); }
    void cleanupTestCase() { Clock::instance()->reset(); }

    void calendar_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("amount");
        QTest::addColumn<qint64>("expected");

        setZone("Europe/Berlin");
        // 29 January plus 4 is 2 February, and the result starts at the full second: 42.500
        // becomes 42.000.
        QTest::newRow("4 days across month end, ms dropped")
            << QByteArray("Europe/Berlin") << localMs(2026, 1, 29, 21, 15, 42, 500)
            << QStringLiteral("days") << 4 << localMs(2026, 2, 2, 21, 15, 42);
        QTest::newRow("4 days from 28 Feb of a non-leap year")
            << QByteArray("Europe/Berlin") << localMs(2027, 2, 28, 21, 0, 0)
            << QStringLiteral("days") << 4 << localMs(2027, 3, 4, 21, 0, 0);
        QTest::newRow("4 days across the year end")
            << QByteArray("Europe/Berlin") << localMs(2026, 12, 30, 8, 0, 0)
            << QStringLiteral("days") << 4 << localMs(2027, 1, 3, 8, 0, 0);
        // The hours are counted on the wall clock: 21:00 plus 48 is 21:00 two days later, although
        // the night in between skips an hour.
        QTest::newRow("48 hours across spring DST is 47 real hours")
            << QByteArray("Europe/Berlin") << localMs(2026, 3, 28, 21, 0, 0)
            << QStringLiteral("hours") << 48 << localMs(2026, 3, 30, 21, 0, 0);
        QTest::newRow("2 days across autumn DST keeps the wall time")
            << QByteArray("Europe/Berlin") << localMs(2026, 10, 24, 9, 30, 0)
            << QStringLiteral("days") << 2 << localMs(2026, 10, 26, 9, 30, 0);
        // 58.999 counts as 58; 58 + 7 = 65, so the minute turns and 5 seconds remain. Rounding up
        // would give 6.
        QTest::newRow("7 seconds across a minute")
            << QByteArray("Europe/Berlin") << localMs(2026, 5, 1, 10, 59, 58, 999)
            << QStringLiteral("seconds") << 7 << localMs(2026, 5, 1, 11, 0, 5);
    }

    void calendar()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, from);
        QFETCH(QString, rule);
        QFETCH(int, amount);
        QFETCH(qint64, expected);
        setZone(zone.constData());
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(from);
        qint64 got = 0;
        // A rule other than days or hours runs as seconds, so a new rule needs its own branch.
        if (rule == QLatin1String("days"))
            got = Clock::addDaysMs(when, amount);
        else if (rule == QLatin1String("hours"))
            got = Clock::addHoursMs(when, amount);
        else
            got = Clock::addSecondsMs(when, amount);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(got), QDateTime::fromMSecsSinceEpoch(expected));
    }

    // The table row alone would also pass in a zone without summer time, as both its ends would
    // shift together. The fixed gap of 47 hours, 169,200,000 ms, fails if the Berlin rules are not
    // in force.
    void spring48HoursIs47RealHours()
    {
        setZone("Europe/Berlin");
        const qint64 from = localMs(2026, 3, 28, 21, 0, 0);
        QCOMPARE(Clock::addHoursMs(QDateTime::fromMSecsSinceEpoch(from), 48) - from,
            qint64(47) * 3600 * 1000);
    }

    void setNowMovesTime()
    {
        const QDateTime target(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
        QSignalSpy jumped(Clock::instance(), &Clock::jumped);
        Clock::instance()->setNow(target);
        QCOMPARE(jumped.count(), 1);
        QVERIFY(qAbs(Clock::instance()->nowMs() - target.toMSecsSinceEpoch()) < 1000);
    }

    void pastInstantFiresOnNextTurn()
    {
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        timer.start(Clock::instance()->nowMs() - 5000);
        QCOMPARE(fired.count(), 0); // never synchronously inside start()
        QTRY_COMPARE(fired.count(), 1);
        QVERIFY(!timer.isActive());
    }

    void futureInstantFiresWhenDue()
    {
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        const qint64 due = Clock::instance()->nowMs() + 300;
        timer.start(due);
        QTRY_COMPARE(fired.count(), 1);
        QVERIFY(Clock::instance()->nowMs() >= due);
    }

    void clockSetForwardFiresAtOnce()
    {
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        timer.start(Clock::instance()->nowMs() + 3600 * 1000);
        QVERIFY(nextTurnsRan());
        QCOMPARE(fired.count(), 0);
        // Moves the clock 3,600,010 ms on, 10 ms past the due instant.
        Clock::instance()->setOffsetMs(Clock::instance()->offsetMs() + 3600 * 1000 + 10);
        // At once: the hour it was set to wait is far beyond any wait here.
        QTRY_COMPARE(fired.count(), 1);
    }

    void clockSetBackDelays()
    {
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        timer.start(Clock::instance()->nowMs() + 400);
        // The due instant is now about an hour and 400 ms away.
        Clock::instance()->setOffsetMs(Clock::instance()->offsetMs() - 3600 * 1000);
        // Past the 400 ms the timer was first set to: a task at 600 ms on the new clock has run.
        QVERIFY(ranAfter(600));
        QCOMPARE(fired.count(), 0);
        QVERIFY(timer.isActive());
    }

    void farInstantBeyondQTimerRange()
    {
        // More than 2^31 ms (24.8 days) ahead: a QTimer interval would overflow.
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        // 30 days are 2,592,000,000 ms, above the int limit of 2,147,483,647; the qint64 factor
        // keeps the product itself from overflowing.
        const qint64 due = Clock::instance()->nowMs() + qint64(30) * 24 * 3600 * 1000;
        timer.start(due);
        QVERIFY(nextTurnsRan());
        QCOMPARE(fired.count(), 0);
        // Leaves 200 ms to go, so the timer has to notice the jump and wait only for the rest.
        Clock::instance()->setNow(QDateTime::fromMSecsSinceEpoch(due - 200));
        QTRY_COMPARE(fired.count(), 1);
    }

    void stopCancels()
    {
        InstantTimer timer;
        QSignalSpy fired(&timer, &InstantTimer::timeout);
        timer.start(Clock::instance()->nowMs() + 100);
        timer.stop();
        QVERIFY(ranAfter(300));
        QCOMPARE(fired.count(), 0);
    }

    void taskDiesWithContext()
    {
        // Declared outside the block because the task holds a reference to it, which must stay
        // valid even if the task wrongly runs.
        int runs = 0;
        {
            QObject context;
            InstantTimer::at(Clock::instance()->nowMs() + 100, &context, [&] { ++runs; });
        }
        QVERIFY(ranAfter(300));
        QCOMPARE(runs, 0);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
