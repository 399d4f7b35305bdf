/*
 * Runs TimeSyncWatch against a mocked timedated on a private bus and checks how its answers move
 * ProvisionalDates between Unknown, No and Yes. A typical test starts the mock with a chosen
 * answer, builds a watch on the same connection, waits for answered, then stores a survey date and
 * looks at the stored time and the note. The clock, the sync state and the preferences are
 * singletons shared by all tests, so init and cleanup put the first two back around each one.
 */
#include "berlintime.h"
#include "clock.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "privatebus.h"
#include "provisionaldates.h"
#include "schedule.h"
#include "temphome.h"
#include "timesyncwatch.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

using Sync = ProvisionalDates::Sync;

bool startTimedated(PrivateBus &bus, bool synchronised)
{
    // The template's NTP parameter decides the first answer the tests see: true leads to
    // Sync::Yes, false to Sync::No.
    return bus.startService(QStringLiteral("timedated"), QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
            QStringLiteral("--template"), QStringLiteral("timedated"), QStringLiteral("-p"),
            synchronised ? QStringLiteral(R"({"NTP": true})")
                         : QStringLiteral(R"({"NTP": false})") },
        TimeSyncWatch::serviceName);
}

// What timesyncd's first exchange does to timedated's answer.
bool setSynchronised(PrivateBus &bus, bool synchronised)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(TimeSyncWatch::serviceName, TimeSyncWatch::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // The interface has the same name as the service, hence serviceName again. Set takes its value
    // as a D-Bus variant, so a bare bool would not match the signature.
    call.setArguments({ TimeSyncWatch::serviceName, QStringLiteral("NTPSynchronized"),
        QVariant::fromValue(QDBusVariant(synchronised)) });
    // An error reply or a timeout after 10 s gives another message type, so both return false.
    return bus.connection().call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool noted()
{
    return PreferencesStore::instance()->value(ProvisionalDates::storeKey).has_value();
}

} // namespace

class TestTimeSyncWatch : public QObject
{
    Q_OBJECT
    const QDateTime start = berlinTime(QDate(2026, 3, 10), QTime(9, 0, 0));
    PrivateBus bus;

private slots:
    void initTestCase() { QVERIFY(bus.start()); }
    void init()
    {
        Clock::instance()->freezeAt(start);
        ProvisionalDates::instance()->setSync(Sync::Unknown);
    }
    void cleanup()
    {
        // The "no timedated" row needs the name gone from the bus, which all tests share.
        bus.stopService(QStringLiteral("timedated"));
        ProvisionalDates::instance()->setSync(Sync::Unknown);
        Clock::instance()->reset();
    }

    // Not synchronised at start: dates are noted; timesyncd steps the clock and timedated says
    // synchronised: the date is corrected and the note dropped.
    void stepThenSynchronised()
    {
        TempHome home;
        QVERIFY(startTimedated(bus, false));
        TimeSyncWatch watch(bus.connection());
        QSignalSpy answered(&watch, &TimeSyncWatch::answered);
        QVERIFY(answered.wait(10000));
        QCOMPARE(ProvisionalDates::instance()->sync(), Sync::No);
        QVERIFY(Schedule::setNewSurveyDate());
        QVERIFY(noted());

        // The answer changes before the clock steps, so that an ask set off by the step already
        // reads true.
        QVERIFY(setSynchronised(bus, true));
        Clock::instance()->setNow(start.addDays(10));
        QTRY_COMPARE_WITH_TIMEOUT(ProvisionalDates::instance()->sync(), Sync::Yes, 10000);
        QVERIFY(!noted());
        // The survey is due four days after now: first 14 March, 9:00, then 24 March once the
        // clock has moved ten days, hence start plus 14.
        QCOMPARE(PreferencesStore::instance()->timeValue(Schedule::surveyAt).value_or(0),
            start.addDays(14).toMSecsSinceEpoch());
    }

    // Synchronised by slewing (no step): the poll that runs while a date is noted learns it.
    void pollWhileNoted()
    {
        TempHome home;
        QVERIFY(startTimedated(bus, false));
        TimeSyncWatch watch(bus.connection());
        watch.setPollMs(50);
        QSignalSpy answered(&watch, &TimeSyncWatch::answered);
        QVERIFY(answered.wait(10000));
        QVERIFY(Schedule::setNewSurveyDate());
        QVERIFY(setSynchronised(bus, true));
        QTRY_COMPARE_WITH_TIMEOUT(ProvisionalDates::instance()->sync(), Sync::Yes, 10000);
        QVERIFY(!noted());
        // The clock never stepped, so the date stays at four days, 14 March.
        QCOMPARE(PreferencesStore::instance()->timeValue(Schedule::surveyAt).value_or(0),
            start.addDays(4).toMSecsSinceEpoch());
    }

    // The shell's watch asks only when told (after its first frame): until then dates are kept
    // as without an answer.
    void firstAskLater()
    {
        TempHome home;
        QVERIFY(startTimedated(bus, true));
        // The service would answer yes, so a state still at No shows that the watch has not asked.
        ProvisionalDates::instance()->setSync(Sync::No);
        TimeSyncWatch watch(bus.connection(), TimeSyncWatch::FirstAsk::Later);
        QSignalSpy answered(&watch, &TimeSyncWatch::answered);
        QVERIFY(!answered.wait(500));
        QCOMPARE(ProvisionalDates::instance()->sync(), Sync::No);
        watch.ask();
        QVERIFY(answered.wait(10000));
        QCOMPARE(ProvisionalDates::instance()->sync(), Sync::Yes);
    }

    // Synchronised at start: nothing is noted. No timedated: one line, and dates are written
    // as before.
    void synchronisedOrUnknown_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("sync");
        QTest::addColumn<int>("lines");
        QTest::newRow("synchronised") << true << int(Sync::Yes) << 0;
        QTest::newRow("no timedated") << false << int(Sync::Unknown) << 1;
    }
    void synchronisedOrUnknown()
    {
        QFETCH(bool, running);
        QFETCH(int, sync);
        QFETCH(int, lines);
        TempHome home;
        if (running)
            QVERIFY(startTimedated(bus, true));
        // Starting from No makes either expected result a change; init's Unknown would let the "no
        // timedated" row pass without one.
        ProvisionalDates::instance()->setSync(Sync::No);
        const QStringList printed = printedDuring([&] {
            // A QVERIFY that fails in here leaves only the lambda; the checks below still run.
            TimeSyncWatch watch(bus.connection());
            QSignalSpy answered(&watch, &TimeSyncWatch::answered);
            QVERIFY(answered.wait(10000));
        });
        QCOMPARE(printed.filter(QStringLiteral("synchronised")).size(), lines);
        QCOMPARE(ProvisionalDates::instance()->sync(), Sync(sync));
        QVERIFY(Schedule::setNewSurveyDate());
        // Neither Yes nor Unknown leaves a note.
        QVERIFY(!noted());
    }
};

QTEST_GUILESS_MAIN(TestTimeSyncWatch)
#include "tst_timesyncwatch.moc"
