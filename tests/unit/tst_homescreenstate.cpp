/*
 * Tests HomeScreenState, which turns stored times and the shared clock into button flags, a
 * protocol countdown and clock texts. A typical test makes a temporary home, writes keys through
 * PreferencesStore or straight to the file, constructs the state, then moves the clock and checks
 * flags, signals and printed lines. Clock, store, survey controller and navigator are singletons,
 * so init() freezes the clock at 09:00 and cleanup() puts clock and survey controller back.
 * Changes that arrive through timers are awaited with the QTRY macros; dueTasksRan() precedes many
 * of the checks that nothing changed.
 */
#include "berlintime.h"
#include "clock.h"
#include "diagnostics.h"
#include "duetasksran.h"
#include "homescreenstate.h"
#include "instanttimer.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "temphome.h"
#include "weighin.h"
#include "widgetnavigator.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
// Stored times are milliseconds since the epoch, so values such as ms(start) + 7000 can be
// compared with the store directly, whatever zone the QDateTime was written in.
qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot whose name ends in _data fills a
// table, and the test of the same name then runs once per row, each time between init() and
// cleanup().
class TestHomeScreenState : public QObject
{
    Q_OBJECT
    const QDateTime start = berlinTime(QDate(2026, 3, 10), QTime(9, 0, 0));

private slots:
    // With the clock frozen, a due time of ms(start) + 90000 stays ahead however slowly a test
    // runs. Tests that need time to pass call reset() themselves.
    void init() { Clock::instance()->freezeAt(start); }
    void cleanup()
    {
        // Undoes the freeze and any setNow(), since the clock is one instance shared by the whole
        // process.
        Clock::instance()->reset();
        // A survey a tap started is not left running for the next test: its button would stay
        // dark.
        SurveyController::instance()->resetForTest();
    }

    // The rows fit one rule: cut to whole seconds, then show hours or minutes as the full count
    // plus one, and plain seconds below a minute. 3600 s gives 1 + 1 = 2h, 61 s gives 1 + 1 = 2m,
    // and 45 s stays 45s.
    void countdownText_data()
    {
        QTest::addColumn<qint64>("msLeft");
        QTest::addColumn<QString>("text");
        // A protocol's end has whole seconds, so a fresh one has a little under 48 h left.
        QTest::newRow("fresh 48 h protocol")
            << qint64(48) * 3600 * 1000 - 300 << QStringLiteral("48h");
        // 47 h less 300 ms is 169199 whole seconds, which hold 46 full hours, so 46 + 1 shows 47h.
        QTest::newRow("an hour later") << qint64(47) * 3600 * 1000 - 300 << QStringLiteral("47h");
        QTest::newRow("3600 s") << qint64(3600) * 1000 << QStringLiteral("2h");
        // 3570 s is still under an hour, so the unit stays minutes: 59 + 1 gives 60m, not 1h.
        QTest::newRow("59 min 30 s") << qint64(59 * 60 + 30) * 1000 << QStringLiteral("60m");
        QTest::newRow("61 s") << qint64(61) * 1000 << QStringLiteral("2m");
        QTest::newRow("45 s") << qint64(45) * 1000 << QStringLiteral("45s");
        QTest::newRow("1.9 s rounds down") << qint64(1900) << QStringLiteral("1s");
        QTest::newRow("under 1 s") << qint64(999) << QStringLiteral("0s");
        // An end already passed is held at zero, so no negative number is shown.
        QTest::newRow("past") << qint64(-5000) << QStringLiteral("0s");
    }
    void countdownText()
    {
        QFETCH(qint64, msLeft);
        QFETCH(QString, text);
        QCOMPARE(HomeScreenState::countdownText(msLeft), text);
    }

    // The two rows at twelve guard the 12-hour clock: hour 0 must read 12 AM and hour 12 must read
    // 12 PM, not 00. Other hours are padded to two digits and the seconds are dropped, so 13:05:09
    // becomes 01:05.
    void clockTexts_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("13:05") << QDateTime(QDate(2026, 12, 15), QTime(13, 5, 9), Qt::LocalTime)
                               << QStringList { "01:05", "PM", "Tuesday", "December 15, 2026" };
        QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::LocalTime)
                                  << QStringList { "12:00", "AM", "Friday", "January 1, 2027" };
        QTest::newRow("noon") << QDateTime(QDate(2026, 7, 4), QTime(12, 0), Qt::LocalTime)
                              << QStringList { "12:00", "PM", "Saturday", "July 4, 2026" };
    }
    void clockTexts()
    {
        QFETCH(QDateTime, when);
        QFETCH(QStringList, texts);
        const auto got = HomeScreenState::clockTexts(when);
        QCOMPARE((QStringList { got.time, got.meridiem, got.weekday, got.date }), texts);
    }

    // Hour 0 is printed as 24 while the date stays that of the day just begun: 00:03:07 on the
    // 15th gives 24:03:07 on the 15th, not on the 14th. An hour such as 13 prints unchanged.
    void testScheduleStampUsesHours1To24()
    {
        QCOMPARE(HomeScreenState::testScheduleStamp(
                     QDateTime(QDate(2026, 12, 15), QTime(0, 3, 7), Qt::LocalTime)),
            QStringLiteral("2026-12-15 – 24:03:07"));
        QCOMPARE(HomeScreenState::testScheduleStamp(
                     QDateTime(QDate(2026, 12, 15), QTime(13, 5, 9), Qt::LocalTime)),
            QStringLiteral("2026-12-15 – 13:05:09"));
    }

    void emptyStoreLeavesEverythingIdle()
    {
        // Declared before the state and therefore destroyed after it, so the temporary directory
        // outlives the state and the polls it runs.
        TempHome home;
        QStringList lines;
        std::unique_ptr<HomeScreenState> state;
        // The constructor prints, so it has to run inside the capture; the pointer keeps the state
        // alive after the lambda for the checks below.
        lines = printedDuring([&] { state = std::make_unique<HomeScreenState>(); });
        QCOMPARE(lines.value(0), QStringLiteral("print init started"));
        QVERIFY(lines.contains(QStringLiteral("protocol_dateTime null")));
        QVERIFY(dueTasksRan());
        for (const MainButtonModel &b : state->mainButtons())
            QVERIFY2(!b.isActive, qPrintable(b.title));
        QVERIFY(!state->protocolRunning());
        // A missing protocol_till means neither running nor on offer. It takes a stored 0 to make
        // the protocol startable.
        QVERIFY(!state->protocolStartable());
        QVERIFY(!state->pulsing());
    }

    // The indexes are the button order that other tests rely on as well, for example at(4) for the
    // start button. A changed order has to be carried into those tests too.
    void mainButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<QColor>("color");
        QTest::newRow("survey") << 0 << "Survey"
                                << "question_answer" << true << QColor(0xFF33C600);
        QTest::newRow("weigh in") << 1 << "Weigh In"
                                  << "monitor_weight" << false << QColor(0xFF33C600);
        QTest::newRow("follow-up") << 2 << "FollowUp"
                                   << "check_circle" << false << QColor(0xFF02BFD4);
        // QColor() is an invalid colour, so this button must come out without a usable colour,
        // while the others are written as 0xAARRGGBB values.
        QTest::newRow("sync issue") << 3 << "Sync Issue"
                                    << "cloud_off" << false << QColor();
        QTest::newRow("start monitoring") << 4 << "Start Monitoring"
                                          << "watch" << false << QColor(0xFFF5B100);
    }
    void mainButtons()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(bool, outlined);
        QFETCH(QColor, color);
        TempHome home;
        HomeScreenState state;
        // What the view reads: the list model's roles.
        MainButtonList *list = state.mainButtonList();
        QCOMPARE(list->rowCount(), 5);
        const QModelIndex row = list->index(index);
        QCOMPARE(list->data(row, MainButtonList::TitleRole).toString(), title);
        QCOMPARE(list->data(row, MainButtonList::IconRole).toString(), icon);
        QCOMPARE(list->data(row, MainButtonList::OutlinedRole).toBool(), outlined);
        QCOMPARE(list->data(row, MainButtonList::ColorRole).value<QColor>(), color);
        QCOMPARE(list->data(row, MainButtonList::IsActiveRole).toBool(), false);
    }

    // A flag change updates its own row in place; the rows are never reset or rebuilt.
    void flagChangeUpdatesOneRowInPlace()
    {
        TempHome home;
        HomeScreenState state;
        MainButtonList *list = state.mainButtonList();
        // The spies are attached after construction, so they count only signals caused by the
        // calls below.
        QSignalSpy reset(list, &QAbstractItemModel::modelReset);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        state.setWeighDue(true);
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top-left index of the changed range; row 1 is
        // the weigh-in button.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QVERIFY(list->data(list->index(1), MainButtonList::IsActiveRole).toBool());
        // Setting the value the flag already has must emit nothing, so the count stays at 1 and
        // the view is not told to redraw.
        state.setWeighDue(true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(reset.count() + removed.count(), 0);
    }

    // A tap runs the button's action only while it is active.
    void tapMainButton_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("effect");
        QTest::newRow("survey") << 0 << true << "survey started: regular";
        QTest::newRow("survey inactive") << 0 << false << "";
        QTest::newRow("weigh in") << 1 << true << "weigh-in prompt";
        QTest::newRow("weigh in inactive") << 1 << false << "";
        QTest::newRow("follow-up") << 2 << true << "survey started: follow-up";
        QTest::newRow("follow-up inactive") << 2 << false << "";
        QTest::newRow("sync issue") << 3 << false << "";
        QTest::newRow("start monitoring") << 4 << true << "start dialog";
        QTest::newRow("start monitoring inactive") << 4 << false << "";
        // The list has five rows, so index 7 must be ignored rather than read past the end.
        QTest::newRow("out of range") << 7 << false << "";
    }
    void tapMainButton()
    {
        QFETCH(int, index);
        QFETCH(bool, active);
        QFETCH(QString, effect);
        TempHome home;
        auto *store = PreferencesStore::instance();
        store->setValue(Schedule::crucialSymptoms, QJsonArray { QStringLiteral("Cough") });
        // The offer is read from the store while the state is built, so it has to be stored first.
        // The other flags have setters and are set once the state exists.
        if (active && index == 4)
            store->setValue(Schedule::protocolTill, qint64(0));
        HomeScreenState state;
        WeighIn weighIn; // no screen: its prompt reports that it cannot be shown
        state.setWeighIn(&weighIn);
        if (active && index == 0)
            state.setSurveyDue(true);
        if (active && index == 1)
            state.setWeighDue(true);
        if (active && index == 2)
            state.setFollowUpDue(true);

        // Whatever the tap causes is collected as text, so an unexpected second effect fails the
        // comparison just as a missing one does.
        QStringList effects;
        QSignalSpy started(SurveyController::instance(), &SurveyController::surveyStarted);
        QSignalSpy startDialog(&state, &HomeScreenState::showStartDialog);
        const QStringList lines = printedDuring([&] { state.tapMainButton(index); });
        // The first signal argument tells the two kinds of survey apart: true for a follow-up,
        // false for a regular one.
        for (const QList<QVariant> &args : started)
            effects << (args.at(0).toBool() ? "survey started: follow-up"
                                            : "survey started: regular");
        if (lines.contains(
                QStringLiteral("cannot show WeighInPrompt.qml: no screen to show it on")))
            effects << "weigh-in prompt";
        if (startDialog.count())
            effects << "start dialog";
        // No effect means an empty list. A list holding one empty string would not compare equal
        // to it.
        QCOMPARE(effects, effect.isEmpty() ? QStringList() : QStringList { effect });
    }

    // Who turns a flag off or on besides the schedule: starting a survey and the weigh-in.
    void flagRules()
    {
        TempHome home;
        HomeScreenState state;
        WeighIn weighIn;
        state.setWeighIn(&weighIn);
        state.setSurveyDue(true);
        state.setFollowUpDue(true);
        state.setWeighDue(true);

        // The signal is emitted by hand, so only the state's reaction is tested. True clears the
        // follow-up flag and leaves the survey flag on; false then clears the survey flag.
        emit SurveyController::instance()->surveyStarted(true);
        QVERIFY(state.surveyDue() && !state.followUpDue());
        emit SurveyController::instance()->surveyStarted(false);
        QVERIFY(!state.surveyDue());

        QVERIFY(state.weighDue());
        // Confirming clears the weigh-in flag, and weighDueReached sets it again without touching
        // the other two.
        weighIn.confirm();
        QVERIFY(!state.weighDue());
        emit weighIn.weighDueReached();
        QVERIFY(state.weighDue());
        QVERIFY(!state.surveyDue() && !state.followUpDue());
    }

    // The clock texts follow the clock on the 60 s tick, not only when the screen is made.
    // A step of the clock redraws the time and the date at once, not at the next tick.
    void clockRedrawnAtAStep()
    {
        TempHome home;
        HomeScreenState state;
        QCOMPARE(state.clockTickMs(), 60000);
        const QString atStart = state.timeText();
        // Three days and seven minutes on, so time, weekday and date all change in one step: in
        // Berlin time from 09:00 on a Tuesday to 09:07 on a Friday.
        const QDateTime later = start.addSecs(7 * 60 + 3 * 86400);
        Clock::instance()->setNow(later);
        const HomeScreenState::ClockTexts expected
            = HomeScreenState::clockTexts(later.toLocalTime());
        // Compared without waiting: the texts must already be new when setNow() returns.
        QCOMPARE(state.timeText(), expected.time);
        QCOMPARE(state.weekdayText(), expected.weekday);
        QCOMPARE(state.dateText(), expected.date);
        QVERIFY(state.timeText() != atStart);
    }

    // The tick redraws the clock texts with no other trigger while time runs.
    void clockTicks()
    {
        TempHome home;
        // init() froze the clock, and this test needs real time to pass.
        Clock::instance()->reset();
        HomeScreenState state;
        QSignalSpy changed(&state, &HomeScreenState::clockChanged);
        state.setClockTickMs(30);
        // Two changes are asked for because a single one would not show that the tick repeats.
        QTRY_VERIFY(changed.size() >= 2);
        QCOMPARE(state.timeText(), HomeScreenState::clockTexts(QDateTime::currentDateTime()).time);
    }

    // The 30 s poll runs: a due time stored after the screen was made is seen without any
    // other trigger.
    void schedulePollRuns()
    {
        TempHome home;
        HomeScreenState state;
        // The normal interval is checked first and then shortened to 50 ms, so the test need not
        // wait half a minute.
        QCOMPARE(state.schedulePollMs(), 30000);
        QVERIFY(state.schedulePollRunning());
        state.setSchedulePollMs(50);
        // One second before the frozen now, so it is due as soon as it is read. It is written
        // after the state was made, so only a later poll can find it.
        PreferencesStore::instance()->setValue(Schedule::surveyAt, ms(start) - 1000);
        QTRY_VERIFY(state.surveyDue());
    }

    // "Activate Protocol" reloads the protocol first, by what "protocol_till" holds, then runs
    // the test schedule.
    void activateProtocolByProtocolState_data()
    {
        QTest::addColumn<QByteArray>("before"); // the file when the home screen is made
        QTest::addColumn<QByteArray>("after"); // the file when "Activate Protocol" is tapped
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("startable");
        const QByteArray offer = R"({"protocol_till":0})";
        const QByteArray running = R"({"protocol_till":1773133200000})"; // 10:00, an hour on
        const QByteArray past = R"({"protocol_till":1773126000000})"; // 08:00
        // Starting from an offer shows that a missing key leaves the state alone: had the reload
        // cleared it, startable would be false.
        QTest::newRow("missing: unchanged")
            << offer << QByteArray("{}") << "protocol_dateTime null" << false << true;
        QTest::newRow("0: on offer")
            << QByteArray("{}") << offer << "protocol time: 0" << false << true;
        QTest::newRow("running") << QByteArray("{}") << running << "protocol time: 1773133200000"
                                 << true << false;
        // An end in the past is printed but does not take back the offer held from before. In this
        // table only a 0 or an end still ahead changes the state.
        QTest::newRow("past: unchanged")
            << offer << past << "protocol time: 1773126000000" << false << true;
    }
    void activateProtocolByProtocolState()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, line);
        QFETCH(bool, running);
        QFETCH(bool, startable);
        // Ties the literals in the table to the start time, so a changed start fails here rather
        // than in a less obvious check further down.
        QCOMPARE(ms(start.addSecs(3600)), qint64(1773133200000));
        TempHome home;
        home.writePrefs(before);
        // The store reads the file once and then serves from memory, so it must be made to forget
        // whenever the file is rewritten directly.
        PreferencesStore::instance()->resetForTest();
        HomeScreenState state;
        home.writePrefs(after);
        PreferencesStore::instance()->resetForTest();
        // The handlers run before raiseStartTest() returns, so their lines fall inside the
        // capture. The order matters and is checked by index: the signal, the protocol, then the
        // stamp of the test schedule.
        const QStringList lines
            = printedDuring([] { WidgetNavigator::instance()->raiseStartTest(); });
        QCOMPARE(lines.value(0), QStringLiteral("signalStartTest"));
        QCOMPARE(lines.value(1), line);
        QCOMPARE(lines.value(2), QStringLiteral("2026-03-10 – 09:00:00"));
        QCOMPARE(state.protocolRunning(), running);
        QCOMPARE(state.protocolStartable(), startable);
        QCOMPARE(state.mainButtons().at(4).isActive, startable);
    }

    void dueTimes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("survey") << Schedule::surveyAt << 0;
        QTest::newRow("weigh") << Schedule::measureWeightAt << 1;
        QTest::newRow("follow-up") << Schedule::crucialSymptomsAt << 2;
    }
    void dueTimes()
    {
        QFETCH(QString, key);
        QFETCH(int, button);
        TempHome home;
        auto *store = PreferencesStore::instance();

        // A past instant is due on the first poll; an instant ahead at that instant, not later.
        store->setValue(key, ms(start) - 60000);
        {
            // Lives in a block of its own so that it is gone, together with its raised flag,
            // before the second time is stored.
            HomeScreenState state;
            QTRY_VERIFY(state.mainButtons().at(button).isActive);
        }
        // 90 s ahead of the frozen clock: off at 0 s and at 89 s, on at exactly 90 s, so the due
        // instant itself counts as due.
        store->setValue(key, ms(start) + 90000);
        HomeScreenState state;
        // A flag that must stay off gives QTRY_VERIFY nothing to wait for, so dueTasksRan() goes
        // first instead.
        QVERIFY(dueTasksRan());
        QVERIFY(!state.mainButtons().at(button).isActive);
        Clock::instance()->setNow(start.addMSecs(89000));
        QVERIFY(dueTasksRan());
        QVERIFY(!state.mainButtons().at(button).isActive);
        Clock::instance()->setNow(start.addMSecs(90000));
        QTRY_VERIFY(state.mainButtons().at(button).isActive);
        // Only its own flag.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(state.mainButtons().at(i).isActive, i == button);
    }

    void clockSetForwardMakesDueAtOnce()
    {
        TempHome home;
        // Due four days ahead; the clock then jumps five days and so passes it. The test makes no
        // call to loadPref(), so the state has to react to the jump by itself.
        PreferencesStore::instance()->setValue(
            Schedule::surveyAt, ms(start) + qint64(4) * 24 * 3600 * 1000);
        HomeScreenState state;
        QVERIFY(dueTasksRan());
        QVERIFY(!state.surveyDue());
        Clock::instance()->setNow(start.addDays(5));
        QTRY_VERIFY(state.surveyDue());
    }

    // The store's location goes away (no HOME, no XDG_DATA_HOME): the polls fail with one line,
    // the flags keep their state, and once the location is back the next poll reads the file.
    void unreadableStoreKeepsFlags()
    {
        TempHome home;
        auto *store = PreferencesStore::instance();
        // Two flags are on and the survey flag is off, so a failing poll would be caught whether
        // it cleared a flag or set one.
        QVERIFY(store->setValue(Schedule::measureWeightAt, ms(start) - 1000));
        QVERIFY(store->setValue(Schedule::protocolTill, qint64(0)));
        HomeScreenState state;
        QTRY_VERIFY(state.weighDue());
        QVERIFY(state.protocolStartable());
        QVERIFY(!state.surveyDue());

        // HOME is kept so it can be put back below. Resetting the store makes the next read work
        // out the location again, which cannot succeed with both variables gone.
        const QByteArray oldHome = qgetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        store->resetForTest();
        const QStringList lines = printedDuring([&] {
            state.loadPref();
            state.loadPref();
            state.loadProtocolPref();
        });
        QCOMPARE(lines.filter(QStringLiteral("Schedule poll failed: ")).size(), 1);
        QVERIFY(state.weighDue());
        QVERIFY(state.protocolStartable());

        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", home.dataHome().toUtf8());
        // The new file holds survey_at alone. The weigh-in flag staying on afterwards shows that a
        // missing key does not clear a flag already set.
        home.writePrefs("{\"survey_at\":" + QByteArray::number(ms(start) - 1000) + "}");
        state.loadPref();
        QTRY_VERIFY(state.surveyDue());
        QVERIFY(state.weighDue());
    }

    void activateProtocolRunsTestSchedule()
    {
        TempHome home;
        auto *store = PreferencesStore::instance();
        // A follow-up that is already due gives the test schedule something to wipe: the flag, its
        // time and its symptoms.
        store->setValue(Schedule::crucialSymptomsAt, ms(start) - 1000);
        store->setValue(Schedule::crucialSymptoms, QJsonArray { QStringLiteral("swelling") });
        HomeScreenState state;
        QTRY_VERIFY(state.followUpDue());

        QStringList lines = printedDuring([] { WidgetNavigator::instance()->raiseStartTest(); });
        QCOMPARE(lines.value(0), QStringLiteral("signalStartTest"));
        QCOMPARE(lines.filter(QStringLiteral(" – ")).size(), 1);
        QCOMPARE(
            lines.filter(QStringLiteral(" – ")).first(), QStringLiteral("2026-03-10 – 09:00:00"));
        QVERIFY(!state.surveyDue() && !state.weighDue() && !state.followUpDue());
        // The survey comes after 1 s and the weigh-in after 7 s. A follow-up time of 0 lies far in
        // the past by value, yet it has to count as not scheduled, which the end of the test
        // confirms after another loadPref().
        QCOMPARE(*store->timeValue(Schedule::surveyAt), ms(start) + 1000);
        QCOMPARE(*store->timeValue(Schedule::measureWeightAt), ms(start) + 7000);
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt), qint64(0));
        QVERIFY(store->stringList(Schedule::crucialSymptoms).isEmpty());

        Clock::instance()->setNow(start.addSecs(1));
        QTRY_VERIFY(state.surveyDue());
        QVERIFY(!state.weighDue());
        Clock::instance()->setNow(start.addSecs(7));
        QTRY_VERIFY(state.weighDue());
        state.loadPref();
        QVERIFY(dueTasksRan());
        QVERIFY(!state.followUpDue());
    }

    void protocolRunsToCompletion()
    {
        TempHome home;
        PreferencesStore::instance()->setValue(Schedule::protocolTill, ms(start) + 30000);
        HomeScreenState state;
        QSignalSpy completed(&state, &HomeScreenState::protocolCompleted);
        QVERIFY(state.protocolRunning());
        QVERIFY(!state.protocolStartable());
        QCOMPARE(state.countdownText(), QStringLiteral("30s"));
        // Reloads while running re-arm the one completion: still exactly one dialog.
        state.loadProtocolPref();
        WidgetNavigator::instance()->raiseRefreshPref();
        // 500 ms remain, which round down to 0s, but the protocol still counts as running until
        // the end instant itself.
        Clock::instance()->setNow(start.addMSecs(29500));
        QTRY_COMPARE(state.countdownText(), QStringLiteral("0s"));
        QVERIFY(state.protocolRunning());
        Clock::instance()->setNow(start.addSecs(30));
        QTRY_COMPARE(completed.count(), 1);
        QVERIFY(!state.protocolRunning());
        QVERIFY(!state.protocolStartable());
        // The count is taken again after dueTasksRan(), to catch a second completion left over
        // from the reloads above.
        QVERIFY(dueTasksRan());
        QCOMPARE(completed.count(), 1);
    }

    // The completion timer reads the stored end again when it fires: an end moved later under
    // it (a date corrected after a clock step) keeps the protocol running with its countdown,
    // and no completion is shown. Time runs here; no move of the clock tells the screen.
    void completionReadsTheStoredEnd()
    {
        TempHome home;
        Clock::instance()->reset();
        auto *store = PreferencesStore::instance();
        store->setValue(Schedule::protocolTill, Clock::instance()->nowMs() + 300);
        HomeScreenState state;
        QSignalSpy completed(&state, &HomeScreenState::protocolCompleted);
        QVERIFY(state.protocolRunning());
        // One hour and 59 minutes ahead: 7140 s shows 1 + 1 = 2h. The minute taken off keeps the
        // value clear of 7200 s, where the text would turn to 3h.
        const qint64 moved = Clock::instance()->nowMs() + qint64(2) * 3600 * 1000 - 60000;
        store->setValue(Schedule::protocolTill, moved);
        QTRY_COMPARE(state.protocolDateTime(), moved);
        QVERIFY(state.protocolRunning());
        QCOMPARE(state.countdownText(), QStringLiteral("2h"));
        QVERIFY(dueTasksRan());
        QCOMPARE(completed.count(), 0);
    }

    void protocolEndedWhileShellWasDown()
    {
        TempHome home;
        // The end passed before the state existed, so no completion is announced, and without a
        // stored 0 there is no new offer either.
        PreferencesStore::instance()->setValue(Schedule::protocolTill, ms(start) - 1000);
        HomeScreenState state;
        QSignalSpy completed(&state, &HomeScreenState::protocolCompleted);
        QVERIFY(dueTasksRan());
        QVERIFY(!state.protocolRunning());
        QVERIFY(!state.protocolStartable());
        QCOMPARE(completed.count(), 0);
    }

    void protocolOnOfferThenStarted()
    {
        TempHome home;
        // Starting 300 ms past a second makes the rounding visible. The stored end is start plus
        // two days exactly, leaving 48 h less 300 ms, or 172799 whole seconds, and 47 + 1 gives
        // the 48h checked below.
        Clock::instance()->setNow(start.addMSecs(300));
        PreferencesStore::instance()->setValue(Schedule::protocolTill, qint64(0));
        HomeScreenState state;
        QVERIFY(state.protocolStartable());
        QVERIFY(state.mainButtons().at(4).isActive);
        QVERIFY(state.pulsing());
        QSignalSpy startDialog(&state, &HomeScreenState::showStartDialog);
        QSignalSpy runningDialog(&state, &HomeScreenState::showRunningDialog);
        // One tap handler serves both states: the start dialog while the protocol is on offer, the
        // running dialog once it has started. The start count must stay at 1 after the second tap.
        state.protocolOnTap();
        QCOMPARE(startDialog.count(), 1);
        state.startProtocol();
        QVERIFY(state.protocolRunning());
        QVERIFY(!state.protocolStartable());
        QCOMPARE(state.countdownText(), QStringLiteral("48h"));
        QCOMPARE(state.protocolDateTime(), ms(start.addDays(2)));
        state.protocolOnTap();
        QCOMPARE(runningDialog.count(), 1);
        QCOMPARE(startDialog.count(), 1);
    }

    void idleTapOnlyPrints()
    {
        TempHome home;
        HomeScreenState state;
        QSignalSpy startDialog(&state, &HomeScreenState::showStartDialog);
        QSignalSpy runningDialog(&state, &HomeScreenState::showRunningDialog);
        // The protocol is neither on offer nor running here. The whole output is compared, so an
        // extra line fails as well.
        const QStringList lines = printedDuring([&] { state.protocolOnTap(); });
        QCOMPARE(lines, QStringList { QStringLiteral("### tappp") });
        QCOMPARE(startDialog.count() + runningDialog.count(), 0);
    }
};

// Runs on a QCoreApplication, which gives timers and QTRY waits an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestHomeScreenState)
#include "tst_homescreenstate.moc"
