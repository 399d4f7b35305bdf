/*
 * Runs the root window against a fresh temporary home and a clock the test controls, then checks
 * what a patient would see after taps and time steps. Tests that need stored state write it first
 * and then call launch(), so the window comes up with that state. After that the clock is moved by
 * hand, usually as an offset from one start time, and the screen is read back by object name, by
 * property or from grabbed pixels. Checks that depend on bindings, timers or animations are
 * retried until they hold, while plain checks must be true at once.
 */
#include "berlintime.h"
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "schedule.h"
#include "systemnotices.h"
#include "temphome.h"
#include "widgetnavigator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include "qmlplugins.h"
#include "rootwindow.h"
#include "uidriver.h"

// The real root window with the real home screen, popup and dialogs, driven by taps.
class TestHomeScreen : public QObject
{
    Q_OBJECT
    const QDateTime start = berlinTime(QDate(2026, 3, 10), QTime(13, 5, 0, 400));
    // Made anew for each test and each data row, so preferences saved by one never reach the next.
    // Some tests also read or replace the preferences file through it.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned here. It belongs to what m_engine loaded and must not be used once the engine is
    // reset.
    QQuickWindow *m_window = nullptr;

    // Called by each test itself rather than from init(), because several tests must write
    // preferences before the window exists.
    void launch()
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = launchRootWindow(*m_engine);
        QVERIFY(m_window);
    }
    // Spaces are dropped from the title to form the object name, so "Weigh In" looks up
    // mainButton_WeighIn. A button that is not found counts as not active.
    bool buttonActive(const QString &title) const
    {
        QQuickItem *b = Ui::find(
            m_window, QStringLiteral("mainButton_") + QString(title).remove(QLatin1Char(' ')));
        return b && b->property("active").toBool();
    }
    // Gives access to the home screen's state object, so a test can shorten its poll interval or
    // set a due flag directly. Null when the home screen or its state is not there.
    QObject *homeState() const
    {
        QQuickItem *home = Ui::find(m_window, QStringLiteral("homeScreen"));
        return home ? home->property("state").value<QObject *>() : nullptr;
    }
    // Rounds down, so a point such as 12.5 reads pixel 12, the one that contains it. Scene units
    // are used as image pixels, which holds at a device pixel ratio of 1.
    static QColor pixel(const QImage &frame, QPointF scenePos)
    {
        return frame.pixelColor(qFloor(scenePos.x()), qFloor(scenePos.y()));
    }
    // Allows a difference of 2 per channel for rounding when colours are blended; alpha is not
    // compared.
    static bool near(const QColor &a, const QColor &b)
    {
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2
            && qAbs(a.blue() - b.blue()) <= 2;
    }
    // Saves under screenshots/ in the current working directory, so the place depends on where the
    // test is started.
    void shoot(const QString &name) const
    {
        Ui::grab(m_window,
            QDir::currentPath() + QStringLiteral("/screenshots/homescreen-") + name
                + QStringLiteral(".png"));
    }

private slots:
    // The clock is set before anything else, because tests compute due times from it and the
    // window reads the time at launch.
    void init()
    {
        Clock::instance()->freezeAt(start);
        m_home = std::make_unique<TempHome>();
    }
    void cleanup()
    {
        // The engine goes first: the QML objects must be gone before their window pointer is
        // cleared, their home directory is dropped and the clock is reset.
        m_engine.reset();
        m_window = nullptr;
        m_home.reset();
        Clock::instance()->reset();
    }

    void emptyStoreShowsIdleHome()
    {
        launch();
        // The start time of 13:05 is shown on a twelve-hour clock with a leading zero, hence 01:05
        // and PM.
        QCOMPARE(Ui::text(m_window, "timeText"), QStringLiteral("01:05"));
        QCOMPARE(Ui::text(m_window, "meridiemText"), QStringLiteral("PM"));
        QCOMPARE(Ui::text(m_window, "weekdayText"), QStringLiteral("Tuesday"));
        QCOMPARE(Ui::text(m_window, "dateText"), QStringLiteral("March 10, 2026"));
        QCOMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Inactive"));
        // With no protocol end stored there is nothing to count down. This differs from a stored
        // 0, which puts the protocol on offer.
        QVERIFY(!Ui::shown(m_window, QStringLiteral("countdownBox")));
        for (const char *title :
            { "Survey", "Weigh In", "FollowUp", "Sync Issue", "Start Monitoring" })
            QVERIFY2(!buttonActive(QLatin1String(title)), title);
        shoot(QStringLiteral("idle"));
    }

    void settingsPopupWalk()
    {
        launch();
        // The spy must exist before the tap on "Activate Protocol" further down, or its signal
        // would go uncounted.
        QSignalSpy startTest(WidgetNavigator::instance(), &WidgetNavigator::signalStartTestChanged);
        QVERIFY(Ui::tap(m_window, QStringLiteral("settingsButton")));
        QTRY_COMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Settings"));
        // The caption keeps its space but is not shown above the menu.
        QVERIFY(!Ui::shown(m_window, QStringLiteral("settingsCaption")));
        shoot(QStringLiteral("settings-menu"));

        QVERIFY(Ui::tap(m_window, QStringLiteral("menuEntry_Wifi")));
        QTRY_COMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Wifi"));
        // The caption now names the menu that the page was opened from, so it appears only once a
        // page is open.
        QTRY_COMPARE(Ui::text(m_window, "settingsCaption"), QStringLiteral("Settings"));
        QCOMPARE(WidgetNavigator::instance()->currentWidget().toString(), QStringLiteral("wifi"));

        // Closing and reopening starts on the menu again.
        Ui::tapAt(m_window, QPointF(m_window->width() - 5, 5));
        // The tap 5 pixels in from the top right corner lands outside the popup and closes it.
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("settingsHeading")));
        // Closing must also drop the page's callback, so that nothing is left to call into a page
        // that is gone.
        QVERIFY(!WidgetNavigator::instance()->hasPageCallback());
        QVERIFY(Ui::tap(m_window, QStringLiteral("settingsButton")));
        QTRY_COMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Settings"));

        // "Activate Protocol" notifies the home screen once per tap and leaves the popup as is.
        QVERIFY(Ui::tap(m_window, QStringLiteral("menuEntry_ActivateProtocol")));
        QCOMPARE(startTest.count(), 1);
        // Checking at once would pass even if the popup were about to close or change page; the
        // wait gives such a change time to show.
        QTest::qWait(300);
        QCOMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Settings"));
        // The due times are staggered from the moment of the tap. One second later Survey is lit
        // and Weigh In is not; at seven seconds Weigh In is lit and FollowUp still is not.
        Clock::instance()->setNow(start.addSecs(1));
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey")));
        QVERIFY(!buttonActive(QStringLiteral("Weigh In")));
        Clock::instance()->setNow(start.addSecs(7));
        QTRY_VERIFY(buttonActive(QStringLiteral("Weigh In")));
        QVERIFY(!buttonActive(QStringLiteral("FollowUp")));
    }

    // A message that outlives its page (a refused restart) is read while the settings popup is
    // still open: it lies above the popup's dimmer, in its own colour.
    void noticeAboveSettingsPopup()
    {
        launch();
        QVERIFY(Ui::tap(m_window, QStringLiteral("settingsButton")));
        QTRY_COMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Settings"));
        SystemNotices::instance()->post(QStringLiteral("Could not restart the device"));
        QQuickItem *bar = nullptr;
        // The assignment sits inside the retried condition, so bar is set by the try that finds it
        // shown.
        QTRY_VERIFY((bar = Ui::shown(m_window, QStringLiteral("rootSnackBar"))));
        // The search starts at bar, so it finds the panel inside the root window's bar and not one
        // of the same name elsewhere.
        QQuickItem *panel = Ui::find(bar, QStringLiteral("pageSnackBar"));
        QVERIFY(panel);
        const QColor own = panel->property("color").value<QColor>();
        // The bar's left margin, beside its text.
        const QPointF probe = panel->mapToScene(QPointF(8, panel->height() / 2));
        // Each try grabs a new frame, so a fade-in may finish first. Under the dimmer the pixel
        // would stay darker than the panel's own colour and the check would time out.
        QTRY_VERIFY2(near(pixel(m_window->grabWindow(), probe), own),
            qPrintable(pixel(m_window->grabWindow(), probe).name()));
        shoot(QStringLiteral("notice-over-settings"));
    }

    void startingASurveyClearsOnlyItsButton()
    {
        auto *store = PreferencesStore::instance();
        // One minute overdue. The same number is compared with the stored value later, to show
        // that leaving a survey does not move its due time.
        const qint64 past = Clock::instance()->nowMs() - 60000;
        for (const QString &key :
            { Schedule::surveyAt, Schedule::crucialSymptomsAt, Schedule::measureWeightAt })
            store->setValue(key, past);
        // Written before launch like the due times, so the follow-up has one symptom to ask about.
        store->setValue(Schedule::crucialSymptoms, QJsonArray { QStringLiteral("Cough") });
        launch();
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey"))
            && buttonActive(QStringLiteral("FollowUp"))
            && buttonActive(QStringLiteral("Weigh In")));

        // The schedule polls run while a survey is on screen: its due time, still in the past,
        // must not light its button under it.
        homeState()->setProperty("schedulePollMs", 40);
        QVERIFY(Ui::tap(m_window, QStringLiteral("mainButton_Survey")));
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("questionScreen")));
        // At a poll every 40 ms this leaves room for about five polls, enough for one to light the
        // button again if it ignored the open survey.
        QTest::qWait(200);
        QVERIFY(!buttonActive(QStringLiteral("Survey")));
        QVERIFY(
            buttonActive(QStringLiteral("FollowUp")) && buttonActive(QStringLiteral("Weigh In")));
        // "Previous" on the first question leaves the survey: it stays due, as stored.
        QVERIFY(Ui::tap(m_window, QStringLiteral("previousButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("questionScreen")));
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey")));
        // Compared to the millisecond: opening and leaving the survey must not write a new date.
        QCOMPARE(*store->timeValue(Schedule::surveyAt), past);

        // The same walk with the roles swapped, so that each survey is shown to clear its own
        // button and not the other's.
        QVERIFY(Ui::tap(m_window, QStringLiteral("mainButton_FollowUp")));
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("questionScreen")));
        QTest::qWait(200);
        QVERIFY(!buttonActive(QStringLiteral("FollowUp")));
        QVERIFY(buttonActive(QStringLiteral("Weigh In")) && buttonActive(QStringLiteral("Survey")));
        QVERIFY(Ui::tap(m_window, QStringLiteral("previousButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("questionScreen")));
        QTRY_VERIFY(buttonActive(QStringLiteral("FollowUp")));
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt), past);
    }

    void startProtocolFromHome()
    {
        // A stored 0 means offered but not started; the panel then reads "Tap to start", where an
        // empty store gives "Inactive".
        PreferencesStore::instance()->setValue(Schedule::protocolTill, qint64(0));
        launch();
        QCOMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Tap to start"));
        QVERIFY(buttonActive(QStringLiteral("Start Monitoring")));

        // "Later" stores nothing; the protocol stays on offer.
        QVERIFY(Ui::tap(m_window, QStringLiteral("watchPanelArea")));
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("watchLaterButton")));
        shoot(QStringLiteral("start-dialog"));
        // Read while the dialog is open and compared after both ways of dismissing it, so any
        // write by either one shows up as changed bytes.
        const QByteArray before = m_home->readPrefs();
        QVERIFY(Ui::tap(m_window, QStringLiteral("watchLaterButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("watchLaterButton")));
        QCOMPARE(m_home->readPrefs(), before);
        QCOMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Tap to start"));

        // A tap outside closes it without running either action.
        QVERIFY(Ui::tap(m_window, QStringLiteral("mainButton_StartMonitoring")));
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("watchLaterButton")));
        Ui::tapAt(m_window, QPointF(5, 5));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("watchLaterButton")));
        QCOMPARE(m_home->readPrefs(), before);

        QVERIFY(Ui::tap(m_window, QStringLiteral("watchPanelArea")));
        QVERIFY(Ui::tap(m_window, QStringLiteral("watchStartButton")));
        QTRY_COMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Active"));
        // The clock has not moved since the start, so the full 48 hours are still left.
        QCOMPARE(Ui::text(m_window, "countdownText"), QStringLiteral("48h"));
        QVERIFY(!buttonActive(QStringLiteral("Start Monitoring")));
        QVERIFY(Schedule::isProtocolRunning());
        shoot(QStringLiteral("protocol-running"));

        // The running dialog cannot be closed by a tap outside; "Continue" closes it.
        QVERIFY(Ui::tap(m_window, QStringLiteral("watchPanelArea")));
        QTRY_COMPARE(
            Ui::text(m_window, "dialogTitle"), QStringLiteral("Watch Monitoring \nRunning"));
        shoot(QStringLiteral("running-dialog"));
        Ui::tapAt(m_window, QPointF(5, 5));
        // The dialog is expected to stay, so there is no change to wait for; the pause gives a
        // wrong close time to happen before the check.
        QTest::qWait(300);
        QVERIFY(Ui::shown(m_window, QStringLiteral("continueButton")));
        QVERIFY(Ui::tap(m_window, QStringLiteral("continueButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("continueButton")));
    }

    void protocolCompletesWithDialog()
    {
        // Ends 30 seconds after the start time, so the running state and the end can both be
        // reached by moving the clock.
        PreferencesStore::instance()->setValue(
            Schedule::protocolTill, Clock::instance()->nowMs() + 30000);
        launch();
        QCOMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Active"));
        QCOMPARE(Ui::text(m_window, "countdownText"), QStringLiteral("30s"));
        // Half a second is left (30000 - 29500 = 500 ms). It is shown as "0s", so the countdown
        // rounds down, and the protocol has not ended yet.
        Clock::instance()->setNow(start.addMSecs(29500));
        // The limit is real time: the display has to follow the moved clock within a second and a
        // half, not the usual five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(Ui::text(m_window, "countdownText"), QStringLiteral("0s"), 1500);
        // One second past the end, which brings up the completion dialog without a tap.
        Clock::instance()->setNow(start.addSecs(31));
        QTRY_COMPARE(
            Ui::text(m_window, "dialogTitle"), QStringLiteral("Watch Monitoring \nComplete"));
        QCOMPARE(Ui::text(m_window, "watchStatus"), QStringLiteral("Inactive"));
        shoot(QStringLiteral("complete-dialog"));
        QVERIFY(Ui::tap(m_window, QStringLiteral("continueButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("continueButton")));
    }
    // A save that does not reach the disk (here a FIFO in the file's place, which no write
    // can replace) shows a lasting notice asking the patient to tell their care team; the
    // schedule poll saves again, and the notice goes once that succeeds.
    void failedSaveShowsANoticeUntilASaveSucceeds()
    {
        auto *store = PreferencesStore::instance();
        // Due a day ahead, so no button lights. The save also creates the preferences file, which
        // must exist for the removal below to succeed.
        QVERIFY(store->setValue(Schedule::measureWeightAt, Clock::instance()->nowMs() + 86400000));
        launch();
        QVERIFY(!Ui::shown(m_window, QStringLiteral("saveFailedNotice")));
        // mkfifo takes a native path, so the name is converted to the file system's encoding and
        // kept in a variable while its pointer is in use.
        const QByteArray file = QFile::encodeName(m_home->prefsPath());
        QVERIFY(QFile::remove(m_home->prefsPath()));
        QCOMPARE(::mkfifo(file.constData(), 0600), 0);
        // The call reports the failed save by returning false, but the new date is kept in memory,
        // as the last check of this test relies on.
        QVERIFY(!Schedule::setNewSurveyDate());
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("saveFailedNotice")));
        QCOMPARE(Ui::text(m_window, "saveFailedTitle"),
            QStringLiteral("Your schedule could not be saved"));
        QCOMPARE(Ui::text(m_window, "saveFailedText"),
            QStringLiteral("The device could not store your latest results and due dates. "
                           "Please tell your care team."));
        shoot(QStringLiteral("save-failed"));
        // A poll while the cause stays fails again and keeps the notice.
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        homeState()->setProperty("schedulePollMs", 20);
        // Waits for proof that a poll has tried again; otherwise the notice could still be showing
        // simply because nothing had happened yet.
        QTRY_VERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QList<QVariant> &line) {
            return line.at(0).toString().contains(QLatin1String("(retry)"));
        }));
        QVERIFY(Ui::shown(m_window, QStringLiteral("saveFailedNotice")));
        // Takes the FIFO away so the next poll can write a regular file. The test makes no save of
        // its own here, so the notice can only go through the retry.
        QVERIFY(QFile::remove(m_home->prefsPath()));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("saveFailedNotice")));
        const QByteArray saved = m_home->readPrefs();
        // The date from the call that failed must now be in the file: the retry writes the pending
        // data and does not just hide the notice.
        QVERIFY2(saved.contains("\"survey_at\":"), saved.constData());
    }

    // A due time that fires while a finger is on another main button must not lose that tap:
    // the buttons stay the same items and only change what they show.
    void pressSurvivesAFlagChange()
    {
        PreferencesStore::instance()->setValue(
            Schedule::measureWeightAt, Clock::instance()->nowMs() - 60000);
        launch();
        QTRY_VERIFY(buttonActive(QStringLiteral("Weigh In")));
        // A QPointer turns null when its item is destroyed, which is how a rebuilt button is
        // noticed below.
        QPointer<QQuickItem> weigh = Ui::find(m_window, QStringLiteral("mainButton_WeighIn"));
        const QPoint at = Ui::centreOf(weigh).toPoint();
        // Press and release are sent separately so that the flag can change between them, as it
        // would under a resting finger.
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        // The flag is set directly, without a stored due time or a clock step, so the change falls
        // exactly between press and release.
        homeState()->setProperty("surveyDue", true);
        QTRY_VERIFY(buttonActive(QStringLiteral("Survey")));
        QVERIFY2(weigh, "the Weigh In button was rebuilt under the finger");
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        // The dialog appears only if the release still counted as a tap on the same button.
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("continueButton")));
        QCOMPARE(Ui::text(m_window, "dialogTitle"), QStringLiteral("Step on Scale"));
    }

    // Pressed, the settings button dims its fill only: border and gear stay at full strength.
    void pressedSettingsButtonDimsItsFillOnly()
    {
        launch();
        QQuickItem *button = Ui::shown(m_window, QStringLiteral("settingsButton"));
        QVERIFY(button);
        // The width stands in for the height as well, so the sample points below take the button
        // to be square.
        const qreal side = button->width();
        const QPointF origin = button->mapToScene(QPointF(0, 0));
        QTest::mousePress(m_window, Qt::LeftButton, {}, Ui::centreOf(button).toPoint());
        QTest::qWait(50);
        // The frame is grabbed before the release, so it holds the pressed look; all checks below
        // read this one image.
        const QImage frame = m_window->grabWindow();
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, Ui::centreOf(button).toPoint());
        // Border (onPrimary), fill (primary at half over the background), gear (white).
        const QColor border = pixel(frame, origin + QPointF(1, side / 2));
        const QColor fill = pixel(frame, origin + QPointF(side * 0.15, side / 2));
        // Border and fill differ by 16 per channel (0x47 against 0x37), far more than near()
        // allows, so one cannot pass for the other.
        QVERIFY2(near(border, QColor(0xFF474747)), qPrintable(border.name()));
        QVERIFY2(near(fill, QColor(0xFF373737)), qPrintable(fill.name()));
        // Scans the middle third of the button for its brightest red value, so the test need not
        // know the gear's exact shape. For a side of 60 this covers offsets 20 to 39 both ways. A
        // dimmed white would stay below 255.
        int brightest = 0;
        for (int y = int(origin.y() + side / 3); y < int(origin.y() + 2 * side / 3); ++y) {
            for (int x = int(origin.x() + side / 3); x < int(origin.x() + 2 * side / 3); ++x)
                brightest = qMax(brightest, frame.pixelColor(x, y).red());
        }
        QCOMPARE(brightest, 255);
    }

    // The popup is the background colour right up to its edge: no frame around it.
    void settingsPopupHasNoBorder()
    {
        launch();
        QVERIFY(Ui::tap(m_window, QStringLiteral("settingsButton")));
        QTRY_COMPARE(Ui::text(m_window, "settingsHeading"), QStringLiteral("Settings"));
        QTest::qWait(100);
        QObject *popup = nullptr;
        // A QML popup is a plain object and not an item, so it is looked up with findChild and its
        // background item is taken from it.
        QTRY_VERIFY((popup = m_window->findChild<QObject *>(QStringLiteral("settingsPopup"))));
        auto *background = popup->property("background").value<QQuickItem *>();
        QVERIFY(background);
        const QImage frame = m_window->grabWindow();
        // Half a pixel in from the edge is the middle of the outermost pixel, so even a frame one
        // pixel wide would be hit. The left and top edges are sampled at their midpoints, away
        // from the corners.
        const QPointF left = background->mapToScene(QPointF(0.5, background->height() / 2));
        const QPointF top = background->mapToScene(QPointF(background->width() / 2, 0.5));
        QVERIFY2(
            near(pixel(frame, left), QColor(0xFF2F2F2F)), qPrintable(pixel(frame, left).name()));
        QVERIFY2(near(pixel(frame, top), QColor(0xFF2F2F2F)), qPrintable(pixel(frame, top).name()));
    }

    // The protocol's three dialogs, word for word.
    void protocolDialogTexts_data()
    {
        QTest::addColumn<qint64>("protocolTill"); // relative to now; 0 = on offer
        QTest::addColumn<int>("waitSeconds"); // clock moved on before looking; -1 = tap the panel
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("start") << qint64(0) << -1 << QStringLiteral("48 Hour Health \nMonitoring")
                               << QStringLiteral("Kindly wear your watch for the next 48 hours so "
                                                 "we can assess your health. Please tap start "
                                                 "once you have the wearable on.")
                               << QStringList { "watchLaterButton", "watchStartButton" };
        // One hour is left here, yet the text still says 48 hours: it names the length of the
        // protocol, not the time remaining.
        QTest::newRow("running") << qint64(3600000) << -1
                                 << QStringLiteral("Watch Monitoring \nRunning")
                                 << QStringLiteral("Your 48 hour watch monitoring is running. "
                                                   "Please ensure your watch is on your wrist "
                                                   "while this countdown is active.")
                                 << QStringList { "continueButton" };
        // The clock moves 31 seconds on, one second past the 30 second end, so this dialog opens
        // by itself.
        QTest::newRow("complete") << qint64(30000) << 31
                                  << QStringLiteral("Watch Monitoring \nComplete")
                                  << QStringLiteral("Congratulations! you have successfully "
                                                    "completed the 48 hour health monitoring. You "
                                                    "can now remove your watch.")
                                  << QStringList { "continueButton" };
    }
    // Runs once for each row above, with init() and cleanup() around every run.
    void protocolDialogTexts()
    {
        QFETCH(qint64, protocolTill);
        QFETCH(int, waitSeconds);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QStringList, buttons);
        // Zero is stored as it is. Added to the current time, it would become an end time of now
        // and no longer mean "on offer".
        PreferencesStore::instance()->setValue(
            Schedule::protocolTill, protocolTill ? Clock::instance()->nowMs() + protocolTill : 0);
        launch();
        // No dialog may be open at launch, so the one checked below was brought up by the tap or
        // the clock step.
        QVERIFY(!Ui::shown(m_window, QStringLiteral("dialogTitle")));
        if (waitSeconds < 0)
            QVERIFY(Ui::tap(m_window, QStringLiteral("watchPanelArea")));
        else
            Clock::instance()->setNow(start.addSecs(waitSeconds));
        QTRY_COMPARE(Ui::text(m_window, "dialogTitle"), title);
        QCOMPARE(Ui::text(m_window, "dialogText"), body);
        // The title has already matched, so a dialog is open and its icon can be looked up. All
        // three dialogs use the same icon.
        QCOMPARE(Ui::find(m_window, QStringLiteral("dialogIcon"))->property("name").toString(),
            QStringLiteral("watch"));
        for (const QString &button : buttons)
            QVERIFY2(Ui::shown(m_window, button), qPrintable(button));
        // The row name goes into the file name, as in homescreen-dialog-start.png, so the rows do
        // not overwrite each other's pictures.
        shoot(QStringLiteral("dialog-") + QLatin1String(QTest::currentDataTag()));
    }
};

// Provides main() with the application object and runs the private slots as tests. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
