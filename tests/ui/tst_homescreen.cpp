#include "clock.h"
#include "preferencesstore.h"
#include "schedule.h"
#include "temphome.h"
#include "tour.h"
#include "widgetnavigator.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

#include "qmlplugins.h"
#include "shownitem.h"

// The real root window with the real home screen, popup and dialogs, driven by taps.
class TestHomeScreen : public QObject
{
    Q_OBJECT
    const QDateTime start { QDate(2026, 3, 10), QTime(13, 5, 0, 400), Qt::LocalTime };
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    void launch()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Tavra/Shell/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    QQuickItem *item(const QString &name) const { return Tour::findVisible(m_window, name); }
    // Also one drawn transparent for a moment (the pulse runs from 0).
    QQuickItem *anyItem(const QString &name) const { return shownItem(m_window, name); }
    QString text(const QString &name) const
    {
        QQuickItem *i = anyItem(name);
        return i ? i->property("text").toString() : QStringLiteral("<not shown>");
    }
    bool tap(const QString &name)
    {
        QQuickItem *i = nullptr;
        if (!QTest::qWaitFor([&] { return (i = item(name)) != nullptr; }, 3000))
            return false;
        Tour::tap(m_window, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)));
        return true;
    }
    bool buttonActive(const QString &title) const
    {
        QQuickItem *b
            = anyItem(QStringLiteral("mainButton_") + QString(title).remove(QLatin1Char(' ')));
        return b && b->property("active").toBool();
    }
    void shoot(const QString &name) const
    {
        const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        m_window->grabWindow().save(
            dir + QStringLiteral("/homescreen-") + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }
    void init()
    {
        Clock::instance()->freezeAt(start);
        m_home = std::make_unique<TempHome>();
    }
    void cleanup()
    {
        m_engine.reset();
        m_window = nullptr;
        m_home.reset();
        Clock::instance()->reset();
    }

    void emptyStoreShowsIdleHome()
    {
        launch();
        QCOMPARE(text("timeText"), QStringLiteral("01:05"));
        QCOMPARE(text("meridiemText"), QStringLiteral("PM"));
        QCOMPARE(text("weekdayText"), QStringLiteral("Tuesday"));
        QCOMPARE(text("dateText"), QStringLiteral("March 10, 2026"));
        QCOMPARE(text("watchStatus"), QStringLiteral("Inactive"));
        QVERIFY(!item(QStringLiteral("countdownBox")));
        for (const char *title :
            { "Survey", "Weigh In", "FollowUp", "Sync Issue", "Start Monitoring" })
            QVERIFY2(!buttonActive(QLatin1String(title)), title);
        shoot(QStringLiteral("idle"));
    }

    void settingsPopupWalk()
    {
        launch();
        QSignalSpy startTest(WidgetNavigator::instance(), &WidgetNavigator::signalStartTestChanged);
        QVERIFY(tap(QStringLiteral("settingsButton")));
        QTRY_COMPARE(text("settingsHeading"), QStringLiteral("Settings"));
        // The caption keeps its space but is not shown above the menu.
        QVERIFY(!item(QStringLiteral("settingsCaption")));
        shoot(QStringLiteral("settings-menu"));

        QVERIFY(tap(QStringLiteral("menuEntry_Wifi")));
        QTRY_COMPARE(text("settingsHeading"), QStringLiteral("Wifi"));
        QTRY_COMPARE(text("settingsCaption"), QStringLiteral("Settings"));
        QCOMPARE(WidgetNavigator::instance()->currentWidget().toString(), QStringLiteral("wifi"));

        // Closing and reopening starts on the menu again.
        Tour::tap(m_window, QPointF(m_window->width() - 5, 5));
        QTRY_VERIFY(!item(QStringLiteral("settingsHeading")));
        QVERIFY(!WidgetNavigator::instance()->hasPageCallback());
        QVERIFY(tap(QStringLiteral("settingsButton")));
        QTRY_COMPARE(text("settingsHeading"), QStringLiteral("Settings"));

        // "Activate Protocol" notifies the home screen once per tap and leaves the popup as is.
        QVERIFY(tap(QStringLiteral("menuEntry_ActivateProtocol")));
        QCOMPARE(startTest.count(), 1);
        QTest::qWait(300);
        QCOMPARE(text("settingsHeading"), QStringLiteral("Settings"));
        Clock::instance()->setNow(start.addSecs(1));
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey")));
        QVERIFY(!buttonActive(QStringLiteral("Weigh In")));
        Clock::instance()->setNow(start.addSecs(7));
        QTRY_VERIFY(buttonActive(QStringLiteral("Weigh In")));
        QVERIFY(!buttonActive(QStringLiteral("FollowUp")));
    }

    void startingASurveyClearsOnlyItsButton()
    {
        auto *store = PreferencesStore::instance();
        const qint64 past = Clock::instance()->nowMs() - 60000;
        for (const QString &key :
            { Schedule::surveyAt, Schedule::crucialSymptomsAt, Schedule::measureWeightAt })
            store->setValue(key, past);
        store->setValue(Schedule::crucialSymptoms, QJsonArray { QStringLiteral("Cough") });
        launch();
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey"))
            && buttonActive(QStringLiteral("FollowUp"))
            && buttonActive(QStringLiteral("Weigh In")));

        QVERIFY(tap(QStringLiteral("mainButton_Survey")));
        QTRY_VERIFY(item(QStringLiteral("questionScreen")));
        QVERIFY(!buttonActive(QStringLiteral("Survey")));
        QVERIFY(
            buttonActive(QStringLiteral("FollowUp")) && buttonActive(QStringLiteral("Weigh In")));
        // "Previous" on the first question leaves the survey.
        QVERIFY(tap(QStringLiteral("previousButton")));
        QTRY_VERIFY(!item(QStringLiteral("questionScreen")));

        QVERIFY(tap(QStringLiteral("mainButton_FollowUp")));
        QTRY_VERIFY(item(QStringLiteral("questionScreen")));
        QVERIFY(!buttonActive(QStringLiteral("FollowUp")));
        QVERIFY(buttonActive(QStringLiteral("Weigh In")));
    }

    void startProtocolFromHome()
    {
        PreferencesStore::instance()->setValue(Schedule::protocolTill, qint64(0));
        launch();
        QCOMPARE(text("watchStatus"), QStringLiteral("Tap to start"));
        QVERIFY(buttonActive(QStringLiteral("Start Monitoring")));

        // "Later" stores nothing; the protocol stays on offer.
        QVERIFY(tap(QStringLiteral("watchPanelArea")));
        QTRY_VERIFY(item(QStringLiteral("watchLaterButton")));
        shoot(QStringLiteral("start-dialog"));
        const QByteArray before = m_home->readPrefs();
        QVERIFY(tap(QStringLiteral("watchLaterButton")));
        QTRY_VERIFY(!item(QStringLiteral("watchLaterButton")));
        QCOMPARE(m_home->readPrefs(), before);
        QCOMPARE(text("watchStatus"), QStringLiteral("Tap to start"));

        // A tap outside closes it without running either action.
        QVERIFY(tap(QStringLiteral("mainButton_StartMonitoring")));
        QTRY_VERIFY(item(QStringLiteral("watchLaterButton")));
        Tour::tap(m_window, QPointF(5, 5));
        QTRY_VERIFY(!item(QStringLiteral("watchLaterButton")));
        QCOMPARE(m_home->readPrefs(), before);

        QVERIFY(tap(QStringLiteral("watchPanelArea")));
        QVERIFY(tap(QStringLiteral("watchStartButton")));
        QTRY_COMPARE(text("watchStatus"), QStringLiteral("Active"));
        QCOMPARE(text("countdownText"), QStringLiteral("48h"));
        QVERIFY(!buttonActive(QStringLiteral("Start Monitoring")));
        QVERIFY(Schedule::isProtocolRunning());
        shoot(QStringLiteral("protocol-running"));

        // The running dialog cannot be closed by a tap outside; "Continue" closes it.
        QVERIFY(tap(QStringLiteral("watchPanelArea")));
        QTRY_COMPARE(text("dialogTitle"), QStringLiteral("Watch Monitoring \nRunning"));
        shoot(QStringLiteral("running-dialog"));
        Tour::tap(m_window, QPointF(5, 5));
        QTest::qWait(300);
        QVERIFY(item(QStringLiteral("continueButton")));
        QVERIFY(tap(QStringLiteral("continueButton")));
        QTRY_VERIFY(!item(QStringLiteral("continueButton")));
    }

    void protocolCompletesWithDialog()
    {
        PreferencesStore::instance()->setValue(
            Schedule::protocolTill, Clock::instance()->nowMs() + 30000);
        launch();
        QCOMPARE(text("watchStatus"), QStringLiteral("Active"));
        QCOMPARE(text("countdownText"), QStringLiteral("30s"));
        Clock::instance()->setNow(start.addMSecs(29500));
        QTRY_COMPARE_WITH_TIMEOUT(text("countdownText"), QStringLiteral("0s"), 1500);
        Clock::instance()->setNow(start.addSecs(31));
        QTRY_COMPARE(text("dialogTitle"), QStringLiteral("Watch Monitoring \nComplete"));
        QCOMPARE(text("watchStatus"), QStringLiteral("Inactive"));
        shoot(QStringLiteral("complete-dialog"));
        QVERIFY(tap(QStringLiteral("continueButton")));
        QTRY_VERIFY(!item(QStringLiteral("continueButton")));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
