/*
 * Checks the answer screen's state: which choices a tap selects or refuses, what a reopened screen
 * shows, what "next" stores and signals, and how paging and the shaking hint behave. Some tests
 * hand their own question to choicePressed(); others go through the shared survey controller,
 * whose current question holds the selected flags. The selection is thus kept in three places, the
 * screen's list, the flags and the question's count, and checkAgreement() compares them. init()
 * has to write the question file before the controller loads it.
 */
#include "responsescreenstate.h"
#include "surveycontroller.h"
#include "surveytestassets.h"
#include "temphome.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a question whose last choice is an exclusive "None" and whose others are plain. With the
// default count of 5, indexes 0 to 3 are c0 to c3 and "None" is 4.
Question multi(const char *limits, int count = 5)
{
    QJsonArray options;
    for (int i = 0; i < count - 1; ++i)
        options.append(QJsonObject { { "label", QStringLiteral("c%1").arg(i) } });
    // Having a "reset" list, even an empty one, is what makes this choice exclusive.
    options.append(QJsonObject { { "label", "None" }, { "reset", QJsonArray() } });
    QJsonObject json { { "question", "q" }, { "type", "multiple" }, { "options", options } };
    if (limits)
        json.insert("limits", QJsonDocument::fromJson(limits).array());
    return *Question::fromJson(json);
}

// Selection, flags and count must agree, with no index twice.
void checkAgreement(const ResponseScreenState &state, const Question &q)
{
    // Collected in ascending order, so the screen's list, which keeps the order of selection, is
    // sorted as a copy first. An index held twice makes that copy longer than the flags and fails
    // the comparison.
    QList<int> flagged;
    for (int i = 0; i < q.choices.size(); ++i) {
        if (q.choices.at(i).selected)
            flagged << i;
    }
    QList<int> sorted = state.selectedAnswers;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, flagged);
    QCOMPARE(q.selectedCount, int(state.selectedAnswers.size()));
}

// Choice 0 of "Opening" leads to "Many"; the other two name no next question. "Many" has seven
// choices, one more than fits a page, and allows one to three answers.
const QByteArray questionsJson = R"({
 "Opening": { "question": "Pick", "type": "single", "options": [
   { "label": "a", "next": "Many" }, { "label": "b" }, { "label": "c" } ] },
 "Many": { "question": "Many", "type": "multiple", "limits": [1, 3], "options": [
   { "label": "1" }, { "label": "2" }, { "label": "3" }, { "label": "4" }, { "label": "5" }, { "label": "6" }, { "label": "7" } ] }
})";

} // namespace

class TestSurveyResponse : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    std::unique_ptr<SurveyTestAssets> assets;
    // Shared by all tests and outliving them, so init() resets it before loading anything.
    SurveyController *c = SurveyController::instance();

private slots:
    // The order matters: the assets must be in place before the controller's init() reads them. If
    // that fails, Qt Test skips the test function, so no test runs on a half-loaded survey.
    void init()
    {
        home = std::make_unique<TempHome>();
        assets = std::make_unique<SurveyTestAssets>();
        assets->questions(questionsJson);
        assets->grading(R"({ "single": {} })");
        c->resetForTest();
        QVERIFY(c->init(false));
    }
    void cleanup()
    {
        assets.reset();
        home.reset();
    }

    void singleChoiceMovesAndKeeps()
    {
        Question q = *Question::fromJson(QJsonDocument::fromJson(R"({ "question": "q", "type": "s",
            "options": [ { "label": "a" }, { "label": "b" }, { "label": "c" } ] })")
                                             .object());
        ResponseScreenState state;
        // A single choice moves with each tap on another one, from 1 to 2, and a second tap on 2
        // keeps it. Unlike with multiple choice, it cannot be taken back.
        state.choicePressed(q, 1);
        QCOMPARE(state.selectedAnswers, QList<int> { 1 });
        QVERIFY(state.jiggleTimerActive());
        state.choicePressed(q, 2);
        QCOMPARE(state.selectedAnswers, QList<int> { 2 });
        state.choicePressed(q, 2);
        QCOMPARE(state.selectedAnswers, QList<int> { 2 });
        QVERIFY(q.choices.at(2).selected && !q.choices.at(1).selected);
        checkAgreement(state, q);
    }

    void multipleChoiceLimits()
    {
        Question q = multi("[1, 3]");
        ResponseScreenState state;
        QSignalSpy snacks(&state, &ResponseScreenState::snackBar);
        for (int k : { 0, 1, 2 })
            state.choicePressed(q, k);
        // Three are selected, which is the second limit. The fourth tap only raises the message
        // and leaves the selection as it was.
        state.choicePressed(q, 3);
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(
            snacks.last().first().toString(), QStringLiteral("Wrong amount of answers selected"));
        QCOMPARE(state.selectedAnswers, (QList<int> { 0, 1, 2 }));
        state.choicePressed(q, 1); // deselecting is always possible
        // With index 1 gone there is room again, and 3 goes to the end of the list, giving 0, 2,
        // 3.
        state.choicePressed(q, 3);
        QCOMPARE(state.selectedAnswers, (QList<int> { 0, 2, 3 }));
        checkAgreement(state, q);
    }

    void exclusiveChoice()
    {
        Question q = multi("[1, 3]");
        ResponseScreenState state;
        QSignalSpy snacks(&state, &ResponseScreenState::snackBar);
        state.choicePressed(q, 0);
        state.choicePressed(q, 1);
        // Taking the exclusive choice drops 0 and 1, including their flags and their share of the
        // count.
        state.choicePressed(q, 4); // "None"
        QCOMPARE(state.selectedAnswers, QList<int> { 4 });
        QVERIFY(state.noneSelected());
        checkAgreement(state, q);
        // While "None" is selected, other choices are refused with a message and do not replace
        // it. It must be tapped again before 2 can be taken.
        state.choicePressed(q, 2);
        QCOMPARE(snacks.last().first().toString(), QStringLiteral("None of the above selected"));
        QCOMPARE(state.selectedAnswers, QList<int> { 4 });
        state.choicePressed(q, 4);
        QVERIFY(!state.noneSelected());
        QVERIFY(state.selectedAnswers.isEmpty());
        state.choicePressed(q, 2);
        QCOMPARE(state.selectedAnswers, QList<int> { 2 });
        checkAgreement(state, q);
    }

    // Below the first limit a tap on a selected choice takes it back too.
    void deselectBelowFirstLimit()
    {
        // With a first limit of 2, a single selected choice is still too few. The limit must not
        // stop the user from removing it.
        Question q = multi("[2, 3]");
        ResponseScreenState state;
        state.choicePressed(q, 1);
        state.choicePressed(q, 1);
        QVERIFY(state.selectedAnswers.isEmpty());
        checkAgreement(state, q);
    }

    void openRestoresOnlyTheStoredAnswer()
    {
        QVERIFY(c->insertAnswer(0));
        c->getNextQuestion(); // "Many"
        // Stored in the order 3, 1, and expected back in that order, not sorted.
        QVERIFY(c->insertAnswers({ 3, 1 }));
        {
            ResponseScreenState state;
            state.open();
            QCOMPARE(state.selectedAnswers, (QList<int> { 3, 1 }));
            // Choice 0 is the third answer and still fits. Choice 5 would be a fourth and is
            // refused by the limit of 3. The flag of 0 stays on the controller's question when
            // this screen goes away.
            state.choicePressed(0); // left with "Previous": not stored
            state.choicePressed(5);
            checkAgreement(state, *c->currentQuestion());
        }
        ResponseScreenState again;
        // Opening has to clear the flag left by the abandoned screen before it restores the stored
        // answer. Otherwise choice 0 would still be flagged and the count would be 3 instead of 2.
        again.open();
        QCOMPARE(again.selectedAnswers, (QList<int> { 3, 1 }));
        checkAgreement(again, *c->currentQuestion());
        QCOMPARE(c->currentQuestion()->selectedCount, 2);
    }

    void nextStoresAndMovesOn()
    {
        ResponseScreenState state;
        QSignalSpy snacks(&state, &ResponseScreenState::snackBar);
        QSignalSpy question(&state, &ResponseScreenState::questionRequested);
        QSignalSpy offer(&state, &ResponseScreenState::watchOfferRequested);
        QSignalSpy thanks(&state, &ResponseScreenState::thankYouRequested);
        state.open();
        // With nothing selected, "next" must only show the message: no answer is stored and the
        // survey does not move on.
        state.next();
        QCOMPARE(snacks.last().first().toString(), QStringLiteral("Choose an option"));
        QVERIFY(c->answers.isEmpty());
        state.choicePressed(0);
        state.next();
        QCOMPARE(question.size(), 1);
        QCOMPARE(c->currentIndex, 1);

        // The second question gets a screen of its own with its own spy. The spies above keep
        // watching the first screen, which must stay silent about offers and thanks.
        ResponseScreenState last;
        QSignalSpy lastOffer(&last, &ResponseScreenState::watchOfferRequested);
        last.open();
        // Index 6 is the seventh choice and names no next question, so "next" ends the survey
        // here.
        last.choicePressed(6);
        last.next();
        QCOMPARE(lastOffer.size(), 1); // first opening choice, no protocol running
        QCOMPARE(offer.size() + thanks.size(), 0);
    }

    void paging()
    {
        QVERIFY(c->insertAnswer(0));
        c->getNextQuestion(); // seven choices
        ResponseScreenState state;
        state.open();
        QVERIFY(state.hasPages());
        // Arrows light up only where there is a page to go to: on the first of two pages just the
        // right one.
        QVERIFY(!state.leftArrowLit() && state.rightArrowLit());
        state.nextPage();
        QCOMPARE(state.page(), 1);
        QCOMPARE(state.slideDirection(), 1);
        QVERIFY(state.paging());
        // A page change locks paging until the slide is over. A press during that time is dropped,
        // not kept for later.
        state.previousPage(); // locked
        QCOMPARE(state.page(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!state.paging(), 3000);
        QVERIFY(state.leftArrowLit() && !state.rightArrowLit());
        // Even a press that changes no page takes the lock, so the wait below is needed before
        // going back.
        state.nextPage(); // last page: nothing but the lock
        QCOMPARE(state.page(), 1);
        QVERIFY(state.paging());
        QTRY_VERIFY_WITH_TIMEOUT(!state.paging(), 3000);
        state.previousPage();
        QCOMPARE(state.page(), 0);
        QCOMPARE(state.slideDirection(), -1);
    }

    // Up to 6 choices fit one page; more take pages of 6 (12: two full pages, 13: a third with
    // one). The first choice alone decides the grid: with no icon, 3 columns of text buttons
    // even when later choices have icons.
    void pagesAndGrid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("icons"); // which choices carry an icon: none, first, later
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("iconGrid");
        QTest::newRow("6 choices") << 6 << "none" << 1 << false;
        QTest::newRow("7 choices") << 7 << "none" << 2 << false;
        QTest::newRow("12 choices") << 12 << "none" << 2 << false;
        QTest::newRow("13 choices") << 13 << "none" << 3 << false;
        QTest::newRow("icons from the first") << 5 << "first" << 1 << true;
        QTest::newRow("icons after the first") << 5 << "later" << 1 << false;
    }
    void pagesAndGrid()
    {
        QFETCH(int, count);
        QFETCH(QString, icons);
        QFETCH(int, pages);
        QFETCH(bool, iconGrid);
        QJsonArray options;
        for (int i = 0; i < count; ++i) {
            QJsonObject option { { "label", QStringLiteral("c%1").arg(i) } };
            // "later" leaves out index 0, so its first choice has no icon while the other four do.
            if (icons == QLatin1String("first") || (icons == QLatin1String("later") && i > 0))
                option.insert("icon", QStringLiteral("\U0001F600"));
            options.append(option);
        }
        const QJsonObject file { { "Opening",
            QJsonObject {
                { "question", "Pick" }, { "type", "single" }, { "options", options } } } };
        // Replaces the questions written by init(), so the controller has to be initialised again
        // to read them.
        assets->questions(QJsonDocument(file).toJson());
        QVERIFY(c->init(false));
        // Shortens the slide times, since the rows with many choices page several times. The scale
        // is set on the class, not on one screen, and has to go back to 1.0 for the other tests.
        ResponseScreenState::setTimeScaleForTest(0.01);
        ResponseScreenState state;
        state.open();
        QCOMPARE(state.iconGrid(), iconGrid);
        QCOMPARE(state.hasPages(), pages > 1);
        QCOMPARE(state.leftArrowLit(), false);
        // Counts the pages seen, while page() counts from 0. After the first step page() is 1,
        // equal to "reached" before its increment. With 13 choices the walk ends at page() 2 with
        // "reached" at 3.
        int reached = 1;
        while (state.rightArrowLit()) {
            state.nextPage();
            QCOMPARE(state.page(), reached);
            ++reached;
            // The next press would be dropped while the slide still locks paging, and the page
            // check would then fail.
            QTRY_VERIFY(!state.paging());
        }
        QCOMPARE(reached, pages);
        // After the walk the screen is on its last page, so the left arrow is lit unless that is
        // also the first.
        QCOMPARE(state.leftArrowLit(), pages > 1);
        ResponseScreenState::setTimeScaleForTest(1.0);
    }

    void jiggle()
    {
        Question q = multi("[1, 3]");
        ResponseScreenState state;
        state.choicePressed(q, 0);
        // Selecting a choice only starts the timer; the shake itself comes later.
        QVERIFY(!state.jiggle());
        QTRY_VERIFY_WITH_TIMEOUT(state.jiggle(), 5000);
        state.choicePressed(q, 0); // nothing selected: the shake stops at the next tick
        QTRY_VERIFY_WITH_TIMEOUT(!state.jiggle(), 5000);
        // Waits on after the shake has stopped, to show that it does not start again while nothing
        // is selected.
        QTest::qWait(3500);
        QVERIFY(!state.jiggle());
    }
};

// Unlike the guiless variant, this starts a GUI application when the test is built with Qt's GUI
// module.
QTEST_MAIN(TestSurveyResponse)
#include "tst_surveyresponse.moc"
