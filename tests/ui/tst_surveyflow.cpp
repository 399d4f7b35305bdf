/*
 * Drives the survey through the root window, from the first question to the return home, checking
 * the texts shown and what the preferences store holds afterwards. Each test starts from reset
 * singletons, a frozen clock and a newly loaded window, then calls startSurvey() on the controller
 * and taps items found by object name. Taps are followed by waiting checks where a screen needs
 * time to change, and by immediate ones where the result is there at once. The controller, store,
 * navigator and clock are shared by the whole process, so init() and cleanup() have to put them
 * back around every test.
 */
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "responsescreenstate.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "temphome.h"
#include "thankyoustate.h"
#include "widgetnavigator.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "qmlplugins.h"
#include "uidriver.h"

namespace {

// The whole root window: the survey screens lie over the real home screen.
const QByteArray harness = R"(
import Tavra.Shell
Main {}
)";

// Every screen the survey flow shows, in order ("" for none), however briefly it shows.
class ScreenLog : public QObject
{
    Q_OBJECT
public:
    // The flow is known here only as a QObject created from QML, so its notify signal is looked up
    // at run time through the property.
    explicit ScreenLog(QObject *flow)
        : m_flow(flow)
    {
        const QMetaProperty property
            = flow->metaObject()->property(flow->metaObject()->indexOfProperty("currentScreen"));
        // The slot is found by its normalised signature, so renaming changed() or giving it
        // parameters breaks the lookup without a compile error; the result is kept in connected
        // for the test to check.
        connected = QObject::connect(flow, property.notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }
    QStringList seen;
    bool connected = false;

private slots:
    void changed()
    {
        // No current screen gives a null pointer, logged as an empty string, so leaving the survey
        // is an entry of its own.
        const auto *item = m_flow->property("currentScreen").value<QObject *>();
        seen << (item ? item->objectName() : QString());
    }

private:
    QObject *m_flow;
};

} // namespace

// The real survey screens on the offscreen platform, driven by taps as a user would, with the
// shipped questions and grading.
class TestSurveyFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    // Declared after home and before window: members are destroyed in reverse order, so the window
    // goes before the engine its QML objects depend on.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    SurveyController *c = SurveyController::instance();
    PreferencesStore *store = PreferencesStore::instance();
    // Not reset between tests, so screenshot numbers run on through the whole program.
    int shot = 0;

    // Returns the first match in the listed order, or an empty string when no survey screen is
    // shown, which the tests read as being back home.
    QString screen()
    {
        for (const char *name : { "questionScreen", "responseScreen", "thankYouScreen" }) {
            if (Ui::shown(window.get(), QLatin1String(name)))
                return QLatin1String(name);
        }
        return QString();
    }

    void grab(const QString &name)
    {
        // The counter is padded to two digits, so a first grab named "question" becomes
        // survey-screens/01-question.png and files sort in the order taken.
        Ui::grab(window.get(),
            QStringLiteral("survey-screens/%1-%2.png")
                .arg(++shot, 2, 10, QLatin1Char('0'))
                .arg(name));
    }

    // Question screen -> response screen -> choices -> Next.
    void answer(const QString &question, const QList<int> &choices)
    {
        // A failed check returns from this helper only; the calling test goes on to its next
        // statement with the failure recorded.
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QCOMPARE(Ui::text(window.get(), "questionText"), question);
        QVERIFY(Ui::tap(window.get(), "nextButton"));
        QTRY_COMPARE(screen(), QStringLiteral("responseScreen"));
        // No paging happens here, so callers pass choices from the first page only.
        for (int k : choices)
            QVERIFY(Ui::tap(window.get(), QStringLiteral("choice%1").arg(k)));
        // Returns without waiting for the next screen; the following call or check has to do that
        // itself.
        QVERIFY(Ui::tap(window.get(), "nextButton"));
    }

    bool pagingSettled()
    {
        QQuickItem *response = Ui::shown(window.get(), "responseScreen");
        // Without a response screen the state is null and the result false, so a QTRY_VERIFY on
        // this keeps waiting instead of passing early.
        QObject *state = response ? response->property("screenState").value<QObject *>() : nullptr;
        return state && !state->property("paging").toBool();
    }

private slots:
    // Paging and the jiggle at a twentieth of their time: the test waits for them, not the clock.
    void initTestCase() { ResponseScreenState::setTimeScaleForTest(0.05); }
    void cleanupTestCase() { ResponseScreenState::setTimeScaleForTest(1.0); }
    void init()
    {
        // The temporary home, the resets and the frozen clock all come before the QML is created,
        // so the window loads on the state the test expects.
        home = std::make_unique<TempHome>();
        c->resetForTest();
        // A constant source takes chance out of the run, so the same taps give the same result
        // each time.
        c->setRandomSource([] { return false; });
        WidgetNavigator::instance()->resetForTest();
        // A moment past the whole second, as a real tap would be (a fresh protocol shows 48h).
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0, 300)));
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine.get());
        component.setData(harness, QUrl());
        // The cast gives null both when creation fails and when the root object is not a window;
        // the next check then prints the component's errors.
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // Window first, then the engine it was created with, and the home only when both are gone.
        window.reset();
        engine.reset();
        home.reset();
        Clock::instance()->reset();
        // Restored here because a failed check leaves a test early and would skip a reset at its
        // end.
        ThankYouState::setReturnDelayMsForTest(15000);
    }

    void regularSurveyToTheWatchOffer()
    {
        // Watching from before the survey starts, so the single refresh expected later covers the
        // whole run.
        QSignalSpy refresh(WidgetNavigator::instance(), &WidgetNavigator::signalRefreshPrefChanged);
        c->startSurvey(false);
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QCOMPARE(Ui::text(window.get(), "questionSymptom"), QString());
        grab("question");

        // Opening: emoji tiles; nothing picked yet.
        QVERIFY(Ui::tap(window.get(), "nextButton"));
        QTRY_COMPARE(screen(), QStringLiteral("responseScreen"));
        QVERIFY(Ui::shown(window.get(), "responseScreen")
                    ->property("screenState")
                    .value<QObject *>()
                    ->property("iconGrid")
                    .toBool());
        // Next with nothing chosen stays on the response screen and shows the message instead.
        QVERIFY(Ui::tap(window.get(), "nextButton"));
        QTRY_VERIFY(Ui::shown(window.get(), "pageSnackBar"));
        QCOMPARE(Ui::text(window.get(), "pageSnackBarText"), QStringLiteral("Choose an option"));
        grab("response-tiles-choose-an-option");
        QVERIFY(Ui::tap(window.get(), "choice0"));
        QVERIFY(Ui::tap(window.get(), "nextButton"));

        // The multiple-choice question: text buttons on two pages, up to three, one exclusive.
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QVERIFY(Ui::tap(window.get(), "nextButton"));
        QTRY_COMPARE(screen(), QStringLiteral("responseScreen"));
        QVERIFY(Ui::shown(window.get(), "pageArrows"));
        QVERIFY(!Ui::shown(window.get(), "choice6"));
        // The first three taps fill the limit and the fourth is refused with the message below,
        // leaving choices 0, 1 and 2 selected.
        for (const char *k : { "choice0", "choice1", "choice2", "choice3" })
            QVERIFY(Ui::tap(window.get(), QLatin1String(k)));
        QCOMPARE(Ui::text(window.get(), "pageSnackBarText"),
            QStringLiteral("Wrong amount of answers selected"));
        grab("response-text-wrong-amount");
        QVERIFY(Ui::tap(window.get(), "choice2")); // deselected: two left
        QVERIFY(Ui::tap(window.get(), "pageRightButton"));
        QTRY_VERIFY(!Ui::shown(window.get(), "choice0")); // the first page has gone
        QTRY_VERIFY(Ui::shown(window.get(), "choice7"));
        // Checked besides the visible choices, so that the next grab and tap come after the page
        // change has ended.
        QTRY_VERIFY(pagingSettled());
        grab("response-second-page");
        QVERIFY(Ui::tap(window.get(), "choice7")); // "None of the above"
        // Refused while the exclusive choice 7 is selected. That choice also cleared 0 and 1 from
        // the first page, which is why tapping choice0 further down selects it rather than
        // deselecting it.
        QVERIFY(Ui::tap(window.get(), "choice6"));
        QCOMPARE(Ui::text(window.get(), "pageSnackBarText"),
            QStringLiteral("None of the above selected"));
        grab("response-none-of-the-above");
        QVERIFY(Ui::tap(window.get(), "choice7"));
        QVERIFY(Ui::tap(window.get(), "pageLeftButton"));
        QTRY_VERIFY(!Ui::shown(window.get(), "choice7"));
        QTRY_VERIFY(pagingSettled());
        QVERIFY(Ui::tap(window.get(), "choice0")); // short of breath
        QVERIFY(Ui::tap(window.get(), "choice4")); // cough
        QVERIFY(Ui::tap(window.get(), "nextButton"));

        // Follow-ups in the order picked, each single-choice chain right after its question.
        answer("In the last 7 days, how often were you short of breath?", { 3 });
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QCOMPARE(Ui::text(window.get(), "questionSymptom"), QStringLiteral("Breathlessness"));
        answer("In the last 7 days, what were you doing when you became short of breath?", { 2 });
        answer("In the last 7 days, did breathlessness wake you up at night?", { 2 });
        answer("In the last 7 days, how often have you had a cough?", { 0 });

        QTRY_VERIFY(Ui::shown(window.get(), "watchStartButton"));
        grab("watch-offer");
        // The exact comparison works because the clock is frozen: the next survey is due four days
        // from now, stored while the offer is still open.
        QCOMPARE(
            *store->timeValue(Schedule::surveyAt), Clock::addDaysMs(Clock::instance()->now(), 4));
        // The cough was answered with choice 0 and is not kept; only breathlessness is.
        QCOMPARE(store->stringList(Schedule::crucialSymptoms), QStringList { "Breathlessness" });
        QVERIFY(Ui::tap(window.get(), "watchStartButton"));
        QTRY_COMPARE(screen(), QStringLiteral("thankYouScreen"));
        QVERIFY(Schedule::isProtocolRunning());
        QCOMPARE(refresh.size(), 1);
        grab("thank-you");
        QVERIFY(Ui::tap(window.get(), "finishButton"));
        QTRY_COMPARE(screen(), QString());
        // The flow object outlives the survey and merely turns inactive.
        QVERIFY(!window->findChild<QObject *>("surveyFlow")->property("active").toBool());
        // Back home, the panel shows the protocol the survey started.
        QTRY_COMPARE(Ui::text(window.get(), "watchStatus"), QStringLiteral("Active"));
        QCOMPARE(Ui::text(window.get(), "countdownText"), QStringLiteral("48h"));
    }

    void watchOfferClosedWithoutChoice()
    {
        c->startSurvey(false);
        answer("In the last 7 days, how has your health been compared with usual?", { 1 });
        answer("In the last 7 days, which of these have you noticed? Choose up to three.", { 5 });
        answer("In the last 7 days, have you felt dizzy or light-headed?", { 0 });
        QTRY_VERIFY(Ui::shown(window.get(), "watchStartButton"));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(5, 5)); // outside the dialog
        QTRY_VERIFY(!Ui::shown(window.get(), "watchStartButton"));
        // Closing the dialog leaves the last question with its choice still selected, so Next
        // works without picking again.
        QCOMPARE(screen(), QStringLiteral("responseScreen"));
        QVERIFY(Ui::tap(
            window.get(), "nextButton")); // the same answer again: graded again, offered again
        QTRY_VERIFY(Ui::shown(window.get(), "watchStartButton"));
        QVERIFY(Ui::tap(window.get(), "watchLaterButton"));
        QTRY_COMPARE(screen(), QStringLiteral("thankYouScreen"));
        // Zero means no protocol end was set: choosing later starts none.
        QCOMPARE(*store->timeValue(Schedule::protocolTill), 0);
    }

    void previousOnTheFirstQuestionGoesHome()
    {
        // A time long before the frozen clock, so the survey is due, and a value that is easy to
        // recognise if left untouched.
        store->setValue(Schedule::surveyAt, 123);
        c->startSurvey(false);
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QVERIFY(Ui::tap(window.get(), "nextButton"));
        QTRY_COMPARE(screen(), QStringLiteral("responseScreen"));
        QVERIFY(Ui::tap(window.get(), "choice0"));
        QVERIFY(Ui::tap(window.get(), "previousButton")); // not stored
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QVERIFY(c->answers.isEmpty());
        QVERIFY(Ui::tap(window.get(), "previousButton"));
        QTRY_COMPARE(screen(), QString());
        // Left unfinished: still due, the button lit again at once.
        QCOMPARE(*store->timeValue(Schedule::surveyAt), 123);
        // The button is looked up first so that a home screen not yet there counts as not ready
        // instead of dereferencing null.
        QTRY_VERIFY(Ui::find(window.get(), QStringLiteral("mainButton_Survey"))
            && Ui::find(window.get(), QStringLiteral("mainButton_Survey"))
                   ->property("active")
                   .toBool());
    }

    void followUpSurveyFromStoredSymptoms()
    {
        // "Missing" has no question: it is reported and skipped, so Swelling follows directly
        // after the cough questions.
        store->setValue(Schedule::crucialSymptoms, QJsonArray { "Cough", "Missing", "Swelling" });
        QStringList lines;
        auto watch = connect(Diagnostics::instance(), &Diagnostics::printed, this,
            [&](const QString &l) { lines << l; });
        c->startSurvey(true);
        // The lambda refers to the local list while the sender lives on after this test, so the
        // connection must end here.
        disconnect(watch);
        QVERIFY(lines.contains(QStringLiteral("No question for symptom available: Missing-1")));
        QTRY_COMPARE(screen(), QStringLiteral("questionScreen"));
        QCOMPARE(Ui::text(window.get(), "questionSymptom"), QStringLiteral("Cough"));
        grab("follow-up-question");
        answer("How often have you had a cough?", { 3 });
        answer("Was your cough worse when lying down?", { 2 });
        answer("Have your ankles, feet or legs been swollen?", { 0 });
        QTRY_COMPARE(screen(), QStringLiteral("thankYouScreen")); // never the watch offer
        // The stored list is replaced by this survey's result: Cough stays, while Swelling,
        // answered with choice 0, drops out.
        QCOMPARE(store->stringList(Schedule::crucialSymptoms), QStringList { "Cough" });
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt),
            Clock::addDaysMs(Clock::instance()->now(), 2));
    }

    void thankYouReturnsHomeByItself()
    {
        // Set before the survey starts; cleanup() restores the usual delay.
        ThankYouState::setReturnDelayMsForTest(300);
        // The thank-you screen shows for a moment only: every screen shown is recorded, so a
        // stall of a loaded machine cannot hide it from the test.
        c->startSurvey(false);
        QTRY_VERIFY(window->findChild<QObject *>(QStringLiteral("surveyFlow")));
        // Screens shown before this point may be absent from the log, so only its last two entries
        // are compared.
        ScreenLog log(window->findChild<QObject *>(QStringLiteral("surveyFlow")));
        QVERIFY(log.connected);
        answer("In the last 7 days, how has your health been compared with usual?", { 1 });
        answer("In the last 7 days, which of these have you noticed? Choose up to three.", { 5 });
        answer("In the last 7 days, have you felt dizzy or light-headed?", { 0 });
        QVERIFY(Ui::tap(window.get(), "watchLaterButton"));
        QTRY_COMPARE(screen(), QString());
        // The count printed on failure tells an empty log, "0:", from one holding a single empty
        // name, "1:".
        QVERIFY2(log.seen.mid(log.seen.size() - 2)
                == QStringList({ QStringLiteral("thankYouScreen"), QString() }),
            qPrintable(QString::number(log.seen.size()) + QLatin1Char(':')
                + log.seen.join(QLatin1Char(','))));
    }
};

// The include below brings in the generated meta-object code for the Q_OBJECT classes declared in
// this source file, and has to come after them.
QTEST_MAIN(TestSurveyFlow)
#include "tst_surveyflow.moc"
