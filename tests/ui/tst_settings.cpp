/*
 * Runs the settings popup inside the complete root window and also its page switcher on its own.
 * The table-driven test launches the window, opens the popup by tapping, follows one menu entry
 * and checks the heading and the number of start-test signals. The last test skips the window and
 * builds two bare switchers, because it is about which of them owns the page callback. Both meet
 * in the WidgetNavigator singleton, which outlives a single test and is therefore reset before
 * each one.
 */
#include "temphome.h"
#include "widgetnavigator.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "qmlplugins.h"
#include "rootwindow.h"
#include "uidriver.h"

// The settings popup over the real home screen, and its page switcher.
class TestSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempHome> m_home;
    // Declared after m_home, so that even without cleanup() the engine is destroyed first and the
    // QML objects go while the temporary home still exists.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    void launch()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = launchRootWindow(*m_engine);
        QVERIFY(m_window);
    }
    // Gives an empty string when no heading is found, so a comparison made during a page change
    // fails and is retried instead of reading through null.
    static QString headingIn(QQuickItem *from)
    {
        QQuickItem *heading = Ui::find(from, QStringLiteral("settingsHeading"));
        return heading ? heading->property("text").toString() : QString();
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        WidgetNavigator::instance()->resetForTest();
    }
    void cleanup()
    {
        // The window came from this engine, so its pointer is cleared in the same step. The home
        // goes last because QML objects may still use it while they are torn down.
        m_engine.reset();
        m_window = nullptr;
        m_home.reset();
    }

    // Each menu entry: its label and icon, and the heading shown after a tap.
    void menuEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<int>("startTests");
        QTest::newRow("biosensor") << "menuEntry_Biosensor"
                                   << "Biosensor"
                                   << "watch"
                                   << "Biosensor" << 0;
        QTest::newRow("scale") << "menuEntry_Scale"
                               << "Scale"
                               << "scale"
                               << "Scale" << 0;
        QTest::newRow("wifi") << "menuEntry_Wifi"
                              << "Wifi"
                              << "wifi"
                              << "Wifi" << 0;
        QTest::newRow("power") << "menuEntry_Power"
                               << "Power"
                               << "power_settings_new"
                               << "Power" << 0;
        QTest::newRow("about") << "menuEntry_About"
                               << "About"
                               << "info_outline"
                               << "About" << 0;
        // The last entry opens no page: the menu stays and the home screen is told once.
        QTest::newRow("activate protocol") << "menuEntry_ActivateProtocol"
                                           << "Activate Protocol"
                                           << "timer_10"
                                           << "Settings" << 1;
    }
    void menuEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, heading);
        QFETCH(int, startTests);
        launch();
        // Created after launch(), so signals sent during start-up are not counted, and before the
        // first tap, so none caused by the taps is missed.
        QSignalSpy startTest(WidgetNavigator::instance(), &WidgetNavigator::signalStartTestChanged);
        QVERIFY(Ui::tap(m_window, QStringLiteral("settingsButton")));
        QTRY_VERIFY(Ui::find(m_window, entry));
        QCOMPARE(Ui::find(m_window, entry)->property("label").toString(), label);
        QCOMPARE(Ui::find(m_window, entry)->property("icon").toString(), icon);
        QCOMPARE(headingIn(m_window->contentItem()), QStringLiteral("Settings"));
        QVERIFY(Ui::tap(m_window, entry));
        QTRY_COMPARE(headingIn(m_window->contentItem()), heading);
        // After the slide, only the new frame is left.
        QTest::qWait(300);
        QCOMPARE(headingIn(m_window->contentItem()), heading);
        // Read after the wait, so a second signal sent during the slide would show as 2 instead of
        // 1.
        QCOMPARE(startTest.count(), startTests);
    }

    // A switcher going away (the popup closed) must not take the callback of a newer one (the
    // popup opened again before the old one was destroyed).
    void olderSwitcherLeavesTheNewerOnesCallback()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tavra.Shell\nSwitcherWidget { width: 384; height: 800 }", QUrl());
        std::unique_ptr<QObject> older(component.create());
        QVERIFY2(older, qPrintable(component.errorString()));
        std::unique_ptr<QObject> newer(component.create());
        QVERIFY(newer);
        // The older switcher goes while the newer one is already registered; the reverse order
        // would not exercise the hand-over.
        older.reset();
        auto *navigator = WidgetNavigator::instance();
        QVERIFY(navigator->hasPageCallback());
        // A callback being present does not tell whose it is. Pushing a route and reading the
        // heading inside the newer switcher shows that it is the newer one's.
        navigator->pushRoute(QStringLiteral("about"));
        auto *newerItem = qobject_cast<QQuickItem *>(newer.get());
        QTRY_COMPARE(headingIn(newerItem), QStringLiteral("About"));
        newer.reset();
        QVERIFY(!navigator->hasPageCallback());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
