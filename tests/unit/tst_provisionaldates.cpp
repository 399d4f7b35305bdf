#include "berlintime.h"
#include "clock.h"
#include "duetasksran.h"
#include "homescreenstate.h"
#include "instanttimer.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "provisionaldates.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "temphome.h"
#include "weighin.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

namespace {

using Sync = ProvisionalDates::Sync;
constexpr qint64 minuteMs = 60 * 1000;
constexpr qint64 hourMs = 60 * minuteMs;
constexpr qint64 dayMs = 24 * hourMs;

qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

// The clock is set (NTP, the RTC): the wall clock moves, the monotonic count does not.
void stepClock(qint64 deltaMs)
{
    Clock::instance()->setNow(Clock::instance()->now().addMSecs(deltaMs));
}

qint64 stored(const QString &key)
{
    return PreferencesStore::instance()->timeValue(key).value_or(-1);
}

QJsonObject fileContent(const TempHome &home)
{
    return QJsonDocument::fromJson(home.readPrefs()).object();
}

QStringList movedLines(const QStringList &lines)
{
    return lines.filter(QStringLiteral("due dates written before moved"));
}

} // namespace

class TestProvisionalDates : public QObject
{
    Q_OBJECT
    const QDateTime start = berlinTime(QDate(2026, 3, 10), QTime(9, 0, 0));

    // Writes a due date the way the shell does, and returns its key.
    static QString write(const QString &writer, WeighIn &weighIn)
    {
        if (writer == QLatin1String("survey")) {
            Schedule::setNewSurveyDate();
            return Schedule::surveyAt;
        }
        if (writer == QLatin1String("follow-up")) {
            Schedule::setCrucialSymptomsDate();
            return Schedule::crucialSymptomsAt;
        }
        if (writer == QLatin1String("protocol")) {
            Schedule::SetProtocolStart();
            return Schedule::protocolTill;
        }
        weighIn.confirm();
        return Schedule::measureWeightAt;
    }

private slots:
    void init()
    {
        Clock::instance()->freezeAt(start);
        ProvisionalDates::instance()->setSync(Sync::Unknown);
    }
    void cleanup()
    {
        ProvisionalDates::instance()->setSync(Sync::Unknown);
        Clock::instance()->reset();
        SurveyController::instance()->resetForTest();
    }

    // A date written while the clock is not synchronised is rewritten at the step from the
    // corrected time of its writing; once synchronised, nothing of the note is left in the file.
    void correctedAtStep_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<qint64>("passedMs");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("survey, clock 10 days behind")
            << QStringLiteral("survey") << ms(start.addDays(4)) << 10 * minuteMs << 10 * dayMs
            << berlinTime(QDate(2026, 3, 24), QTime(9, 0));
        QTest::newRow("follow-up, clock 3 h behind")
            << QStringLiteral("follow-up") << ms(start.addDays(2)) << hourMs << 3 * hourMs
            << berlinTime(QDate(2026, 3, 12), QTime(12, 0));
        QTest::newRow("protocol end, clock 10 days behind")
            << QStringLiteral("protocol") << ms(start.addDays(2)) << hourMs << 10 * dayMs
            << berlinTime(QDate(2026, 3, 22), QTime(9, 0));
        // The corrected moment of writing is 19 April 10:00 summer time; four days on, the same
        // local time.
        QTest::newRow("weigh-in, clock 40 days behind, across the change to summer time")
            << QStringLiteral("weigh-in") << ms(start.addDays(4)) << qint64(0) << 40 * dayMs
            << berlinTime(QDate(2026, 4, 23), QTime(10, 0));
    }
    void correctedAtStep()
    {
        QFETCH(QString, writer);
        QFETCH(qint64, written);
        QFETCH(qint64, passedMs);
        QFETCH(qint64, stepMs);
        QFETCH(QDateTime, expected);
        TempHome home;
        WeighIn weighIn;
        QSignalSpy weighDue(&weighIn, &WeighIn::weighDueReached);
        ProvisionalDates::instance()->setSync(Sync::No);
        const QString key = write(writer, weighIn);
        QCOMPARE(stored(key), written);
        QVERIFY(fileContent(home).contains(ProvisionalDates::storeKey));

        Clock::instance()->advance(passedMs);
        const QStringList lines = printedDuring([&] { stepClock(stepMs); });
        QCOMPARE(stored(key), ms(expected));
        QCOMPARE(fileContent(home).value(key).toInteger(), ms(expected));
        QCOMPARE(movedLines(lines).size(), 1);
        QVERIFY2(movedLines(lines).first().contains(key), qPrintable(lines.join('\n')));
        if (writer == QLatin1String("weigh-in")) {
            // The weigh-in's own timer follows the date: the button does not come back early.
            QCOMPARE(weighIn.dueAt(), ms(expected));
            QVERIFY(dueTasksRan());
            QCOMPARE(weighDue.count(), 0);
        }

        // Synchronised: the note goes, the date stays.
        ProvisionalDates::instance()->setSync(Sync::Yes);
        QVERIFY(!fileContent(home).contains(ProvisionalDates::storeKey));
        QCOMPARE(stored(key), ms(expected));
        // A later step leaves it alone.
        const QStringList later = printedDuring([&] { stepClock(5 * dayMs); });
        QCOMPARE(stored(key), ms(expected));
        QVERIFY(movedLines(later).isEmpty());
    }

    // Only dates written while the clock was known to be unsynchronised are moved.
    void untouchedUnlessWrittenUnsynchronised_data()
    {
        QTest::addColumn<int>("syncAtWrite");
        QTest::addColumn<int>("syncBeforeStep");
        QTest::addColumn<qint64>("stepMs");
        QTest::newRow("written synchronised, stepped forward")
            << int(Sync::Yes) << int(Sync::Yes) << 10 * dayMs;
        QTest::newRow("written synchronised, stepped back")
            << int(Sync::Yes) << int(Sync::Yes) << -2 * hourMs;
        QTest::newRow("written while nobody could tell")
            << int(Sync::Unknown) << int(Sync::Unknown) << 10 * dayMs;
        QTest::newRow("written unsynchronised, synchronised without a step")
            << int(Sync::No) << int(Sync::Yes) << 10 * dayMs;
    }
    void untouchedUnlessWrittenUnsynchronised()
    {
        QFETCH(int, syncAtWrite);
        QFETCH(int, syncBeforeStep);
        QFETCH(qint64, stepMs);
        TempHome home;
        ProvisionalDates::instance()->setSync(Sync(syncAtWrite));
        QVERIFY(Schedule::setNewSurveyDate());
        Clock::instance()->advance(hourMs);
        ProvisionalDates::instance()->setSync(Sync(syncBeforeStep));
        const QStringList lines = printedDuring([&] { stepClock(stepMs); });
        QCOMPARE(stored(Schedule::surveyAt), ms(start.addDays(4)));
        QVERIFY(movedLines(lines).isEmpty());
        QCOMPARE(fileContent(home).keys(), QStringList { Schedule::surveyAt });
    }

    // A stored date later than the recomputed one stays, but never further ahead than a date
    // written now would be; a date that had come before the step stays due.
    void laterOrDueDateKept_data()
    {
        QTest::addColumn<qint64>("passedMs");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("clock 3 h ahead, two days on: stored date kept")
            << 2 * dayMs << -3 * hourMs << start.addDays(4);
        QTest::newRow("clock 30 days ahead: four days from now at most")
            << dayMs << -30 * dayMs << berlinTime(QDate(2026, 2, 13), QTime(9, 0));
        QTest::newRow("due before the step: stays due")
            << 5 * dayMs << 10 * dayMs << start.addDays(4);
    }
    void laterOrDueDateKept()
    {
        QFETCH(qint64, passedMs);
        QFETCH(qint64, stepMs);
        QFETCH(QDateTime, expected);
        TempHome home;
        ProvisionalDates::instance()->setSync(Sync::No);
        QVERIFY(Schedule::setNewSurveyDate());
        Clock::instance()->advance(passedMs);
        stepClock(stepMs);
        QCOMPARE(stored(Schedule::surveyAt), ms(expected));
    }

    // The survey button does not light for the early date when the clock is corrected; it
    // lights at the corrected date.
    void surveyButtonWaitsForCorrectedDate()
    {
        TempHome home;
        ProvisionalDates::instance()->setSync(Sync::No);
        QVERIFY(Schedule::setNewSurveyDate());
        HomeScreenState state;
        state.setSchedulePollMs(20);
        QVERIFY(dueTasksRan());
        QVERIFY(!state.surveyDue());
        stepClock(10 * dayMs);
        QVERIFY(dueTasksRan());
        QVERIFY(!state.surveyDue());
        ProvisionalDates::instance()->setSync(Sync::Yes);
        Clock::instance()->setNow(berlinTime(QDate(2026, 3, 24), QTime(9, 0)));
        QTRY_VERIFY(state.surveyDue());
    }

    // The protocol started and a weigh-in confirmed on a clock 10 days behind, then the clock is
    // set: both dates are corrected, and the screen follows at once: the protocol still runs
    // with the full countdown (no completion), the weigh-in is not due, and the clock and the
    // date show the new time.
    void protocolAndWeighInFollowTheirCorrectedDates()
    {
        TempHome home;
        ProvisionalDates::instance()->setSync(Sync::No);
        HomeScreenState state;
        WeighIn weighIn;
        state.setWeighIn(&weighIn);
        QSignalSpy completed(&state, &HomeScreenState::protocolCompleted);
        QSignalSpy reached(&weighIn, &WeighIn::weighDueReached);
        state.startProtocol();
        weighIn.confirm();
        QVERIFY(state.protocolRunning());
        const QStringList lines = printedDuring([&] {
            stepClock(10 * dayMs);
            QVERIFY(dueTasksRan());
        });
        QCOMPARE(movedLines(lines).size(), 1);
        QCOMPARE(stored(Schedule::protocolTill), ms(start) + 10 * dayMs + 48 * hourMs);
        QVERIFY(state.protocolRunning());
        QCOMPARE(state.protocolDateTime(), stored(Schedule::protocolTill));
        // Exactly 48 h left reads 49h; a second later it is the 48h of a fresh start.
        Clock::instance()->advance(1000);
        QTRY_COMPARE(state.countdownText(), QStringLiteral("48h"));
        QCOMPARE(completed.count(), 0);
        QVERIFY(!state.weighDue());
        QCOMPARE(reached.count(), 0);
        QCOMPARE(weighIn.dueAt(), stored(Schedule::measureWeightAt));
        QCOMPARE(state.dateText(),
            HomeScreenState::clockTexts(Clock::instance()->now().toLocalTime()).date);
        // The corrected end completes the protocol, once, when its time has passed.
        Clock::instance()->advance(stored(Schedule::protocolTill) - Clock::instance()->nowMs());
        QTRY_COMPARE(completed.count(), 1);
        QVERIFY(!state.protocolRunning());
    }

    // The same step while no save reaches the disk (a FIFO in the file's place): the corrected
    // dates are only in memory and nobody is told of the change, yet the weigh-in's timer and
    // the completion timer read the stored dates when they fire, and neither acts early.
    void timersReadCorrectedDatesThatCouldNotBeSaved()
    {
        TempHome home;
        ProvisionalDates::instance()->setSync(Sync::No);
        HomeScreenState state;
        WeighIn weighIn;
        state.setWeighIn(&weighIn);
        QSignalSpy completed(&state, &HomeScreenState::protocolCompleted);
        QSignalSpy reached(&weighIn, &WeighIn::weighDueReached);
        state.startProtocol();
        weighIn.confirm();
        QVERIFY(QFile::remove(home.prefsPath()));
        QCOMPARE(::mkfifo(QFile::encodeName(home.prefsPath()).constData(), 0600), 0);
        stepClock(10 * dayMs);
        QVERIFY(dueTasksRan());
        QVERIFY(PreferencesStore::instance()->saveFailing());
        QCOMPARE(stored(Schedule::measureWeightAt), ms(start) + 14 * dayMs);
        QCOMPARE(reached.count(), 0);
        QCOMPARE(weighIn.dueAt(), stored(Schedule::measureWeightAt));
        QVERIFY(state.protocolRunning());
        QCOMPARE(completed.count(), 0);
        QVERIFY(QFile::remove(home.prefsPath()));
        PreferencesStore::instance()->resetForTest();
    }

    // Files written before notes existed, and notes that cannot be used, load; their dates are
    // kept as written and the unusable note is dropped.
    void storedFilesLoad_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("linesAboutNotes");
        const QByteArray before = R"({"survey_at":1773475200000,"crucial_symptoms_at":0,)"
                                  R"("crucial_symptoms":["Breathless"],)"
                                  R"("measure_weight_at":1773302400000,"protocol_till":0})";
        QTest::newRow("file from before notes") << before << before << 0;
        QTest::newRow("note from an earlier boot")
            << QByteArray(R"({"survey_at":1773475200000,"provisional_dates":{"survey_at":)"
                          R"({"value":1773475200000,"offset":1773100000000,"elapsed":5000,)"
                          R"("days":4},"boot":"00000000-0000-0000-0000-000000000000"}})")
            << QByteArray(R"({"survey_at":1773475200000})") << 1;
        QTest::newRow("notes not an object")
            << QByteArray(R"({"survey_at":1773475200000,"provisional_dates":"x"})")
            << QByteArray(R"({"survey_at":1773475200000})") << 1;
    }
    void storedFilesLoad()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, after);
        QFETCH(int, linesAboutNotes);
        TempHome home;
        home.writePrefs(content);
        ProvisionalDates::instance()->setSync(Sync::No);
        QStringList lines = printedDuring([] {
            ProvisionalDates::instance()->reconcile();
            stepClock(10 * dayMs);
            ProvisionalDates::instance()->setSync(Sync::Yes);
        });
        QCOMPARE(home.readPrefs(), after);
        QVERIFY(movedLines(lines).isEmpty());
        QCOMPARE(lines.size(), linesAboutNotes);
        // A date written now is noted after the members already there.
        ProvisionalDates::instance()->setSync(Sync::No);
        QVERIFY(Schedule::setNewSurveyDate());
        QCOMPARE(PreferencesStore::instance()->keys().last(), ProvisionalDates::storeKey);
    }
};

QTEST_GUILESS_MAIN(TestProvisionalDates)
#include "tst_provisionaldates.moc"
