/*
 * Drives the one SurveyController through surveys built on small JSON files and compares its
 * questions, answers, due times and signals. init() or startSurvey() loads the questions,
 * insertAnswer() and insertAnswers() store an answer and add or remove follow-ups behind it, and
 * getNextQuestion() moves on or, past the last question, grades. Controller, clock and preferences
 * are process-wide, so the fixture sets them up afresh around each test. The program also serves
 * as its own child process for the survey that is killed halfway.
 */
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "schedule.h"
#include "startprogram.h"
#include "surveycontroller.h"
#include "surveytestassets.h"
#include "temphome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstdio>

namespace {

// The tests address options by index, so their order matters: on "Opening" 0, 1 and 3 lead to A, 2
// leads to B, 4 ends the survey and 5 names an entry that does not exist. "Sa-1" and "Sb-1" are
// where a follow-up survey begins for the symptoms "Sa" and "Sb".
const QByteArray questionsJson = R"({
 "Opening": { "question": "Opening q", "type": "single", "options": [
    { "label": "O0", "next": "A" }, { "label": "O1", "next": "A" }, { "label": "O2", "next": "B" },
    { "label": "O3", "next": "A" }, { "label": "O4" }, { "label": "O5", "next": "Nowhere" } ] },
 "A": { "question": "Question A", "type": "single", "meta": { "symptom": "Sa" }, "options": [
    { "label": "A0", "next": "A2" }, { "label": "A1", "next": "A2" }, { "label": "A2" }, { "label": "A3", "next": "M" } ] },
 "A2": { "question": "Question A2", "type": "single", "meta": { "symptom": "Sa" }, "options": [ { "label": "x" } ] },
 "B": { "question": "Question B", "type": "single", "options": [ { "label": "B0" } ] },
 "M": { "question": "Question M", "type": "multiple", "limits": [1, 3], "options": [
    { "label": "m0", "next": "X" }, { "label": "m1", "next": "Y" }, { "label": "m2" }, { "label": "none", "reset": [] } ] },
 "X": { "question": "Question X", "type": "single", "options": [ { "label": "x0", "next": "X2" }, { "label": "x1" } ] },
 "X2": { "question": "Question X2", "type": "single", "options": [ { "label": "z" } ] },
 "Y": { "question": "Question Y", "type": "single", "options": [ { "label": "y0" } ] },
 "Sa-1": { "question": "In the last 7 days, FIRST of Sa", "type": "single", "meta": { "symptom": "Sa" }, "options": [
    { "label": "s0", "next": "A2" }, { "label": "s1" }, { "label": "s2" }, { "label": "s3" } ] },
 "Sb-1": { "question": "First of Sb", "type": "single", "meta": { "symptom": "Sb" }, "options": [ { "label": "t0" } ] }
})";
// The keys are option labels, not question names: "A2" here is the third option of question A. A
// pair is looked up by its first and then its second answer.
const QByteArray gradingJson
    = R"({ "single": { "s0": 0, "s1": 0, "s2": 0, "s3": 0, "t0": 2, "A2": 0 },
 "double": { "A0": { "x": 1 }, "A1": { "x": 1 }, "s0": { "x": 0 } }, "triple": {} })";

// The order is that of the survey, so comparing this list also checks where a follow-up was put
// in.
QStringList texts()
{
    QStringList list;
    for (const Question &q : SurveyController::instance()->questions)
        list << q.question;
    return list;
}

// Writes the answers in question order, such as "0 [0,1,2] 1 - 0", where "-" is a question left
// open between answered ones. Open questions at the end have no entry in the list and so no dash.
QString answersText()
{
    QStringList parts;
    for (const Answer &a : SurveyController::instance()->answers) {
        // Open answers have to be sorted out first: the last branch takes what is not an int for a
        // list, and std::get would throw on anything else.
        if (!isAnswered(a)) {
            parts << QStringLiteral("-");
        } else if (const int *i = std::get_if<int>(&a)) {
            parts << QString::number(*i);
        } else {
            QStringList l;
            for (int k : std::get<QList<int>>(a))
                l << QString::number(k);
            parts << QLatin1Char('[') + l.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    }
    return parts.join(QLatin1Char(' '));
}

// The survey's shipped files, copied into the test's assets directory.
void useShippedAssets(const SurveyTestAssets &assets)
{
    for (const char *name : { "questions.json", "survey_grading.json" }) {
        QFile file(QStringLiteral(SHIPPED_ASSETS_DIR "/") + QLatin1String(name));
        // A failed QVERIFY returns from this helper alone. The test is marked as failed, but its
        // function goes on.
        QVERIFY(file.open(QIODevice::ReadOnly));
        assets.write(QLatin1String(name), file.readAll());
    }
}

qint64 daysLater(int days)
{
    // Counts from the fixed start date and not from the clock, so data functions can use it before
    // the clock is frozen. The 500 ms of the frozen time are left out, as stored due times are
    // whole seconds: daysLater(4) is 2 February 2024, 21:15:42.
    return QDateTime(QDate(2024, 1, 29).addDays(days), QTime(21, 15, 42)).toMSecsSinceEpoch();
}

} // namespace

class TestSurveyController : public QObject
{
    Q_OBJECT

    SurveyController *c = SurveyController::instance();
    // Both are made anew for each run, so preferences and question files written by one test do
    // not reach the next.
    std::unique_ptr<TempHome> home;
    std::unique_ptr<SurveyTestAssets> assets;

    // Answers the current question and moves on, as the response screen does.
    void answer(int a)
    {
        // Where the answer leads nowhere and no question follows, the getNextQuestion() call below
        // grades the survey, so this helper can also finish one.
        QVERIFY(c->insertAnswer(a));
        c->getNextQuestion();
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, with cleanup()
    // after it.
    void init()
    {
        home = std::make_unique<TempHome>();
        assets = std::make_unique<SurveyTestAssets>();
        assets->questions(questionsJson);
        assets->grading(gradingJson);
        // The controller is a singleton and would otherwise still hold the questions and answers
        // of the test before.
        c->resetForTest();
        // The coin decides whether certain opening answers end the survey at once. False keeps the
        // survey going, so results do not depend on chance.
        c->setRandomSource([] { return false; });
        // The half second is there on purpose: a due time that kept it would differ from
        // daysLater().
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 1, 29), QTime(21, 15, 42, 500)));
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), with the real clock back last.
        assets.reset();
        home.reset();
        Clock::instance()->reset();
    }

    void regularSurveyStartsWithOpening()
    {
        QVERIFY(c->init(false));
        QCOMPARE(texts(), QStringList { "Opening q" });
        QCOMPARE(c->currentIndex, 0);
        QVERIFY(!c->crucial);
    }

    void followUpSurveyStartsWithStoredSymptoms()
    {
        // "-1" is added to a stored symptom to find its first question. "Gone" has none and is
        // passed over with a printed line, while the others keep their stored order, Sb before Sa.
        PreferencesStore::instance()->setValue(
            Schedule::crucialSymptoms, QJsonArray { "Sb", "Gone", "Sa" });
        QStringList lines = printedDuring([&] { QVERIFY(c->init(true)); });
        // A follow-up survey rewrites the texts: "In the last 7 days, " is dropped and the rest is
        // lower-cased after its first letter, so "In the last 7 days, FIRST of Sa" becomes "First
        // of sa".
        QCOMPARE(texts(), (QStringList { "First of sb", "First of sa" }));
        QVERIFY(lines.contains(QStringLiteral("No question for symptom available: Gone-1")));
        QVERIFY(c->crucial);
    }

    void initFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content stands for no file at all; the test deletes questions.json for this row.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{ \"Opening\": ");
        QTest::newRow("no Opening")
            << QByteArray(R"({ "B": { "question": "b", "type": "s", "options": [] } })");
        // This entry has no "type". The row after it has one, but no options to choose from.
        QTest::newRow("Opening broken")
            << QByteArray(R"({ "Opening": { "question": "b", "options": [] } })");
        QTest::newRow("Opening without options")
            << QByteArray(R"({ "Opening": { "question": "b", "type": "s", "options": [] } })");
    }
    void initFailures()
    {
        QFETCH(QByteArray, content);
        if (content.isEmpty())
            QFile::remove(assets->dir() + QStringLiteral("/questions.json"));
        else
            assets->questions(content);
        const QStringList lines = printedDuring([&] { QVERIFY(!c->init(false)); });
        QVERIFY(
            !lines.isEmpty() && lines.last().startsWith(QStringLiteral("Survey could not start")));
        // A failed start must leave no questions behind, since other code takes an empty list to
        // mean that no survey is open.
        QVERIFY(c->questions.isEmpty());
    }

    void earlyEnd_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("coin");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("coinDraws");
        // The first three options do not ask the coin, so a true coin changes nothing: the answer
        // is stored after 0 draws. The fourth and fifth draw once, and true then throws the answer
        // away.
        QTest::newRow("first choice, coin true") << 0 << true << true << 0;
        QTest::newRow("third choice, coin true") << 2 << true << true << 0;
        QTest::newRow("fourth choice, coin true") << 3 << true << false << 1;
        QTest::newRow("fourth choice, coin false") << 3 << false << true << 1;
        QTest::newRow("fifth choice, coin true") << 4 << true << false << 1;
    }
    void earlyEnd()
    {
        QFETCH(int, choice);
        QFETCH(bool, coin);
        QFETCH(bool, stored);
        QFETCH(int, coinDraws);
        int draws = 0;
        c->setRandomSource([&] {
            ++draws;
            return coin;
        });
        QVERIFY(c->init(false));
        // insertAnswer() returns true even where the coin ends the survey; the end shows in the
        // empty answer list.
        QVERIFY(c->insertAnswer(choice));
        QCOMPARE(draws, coinDraws);
        QCOMPARE(c->answers.size(), stored ? 1 : 0);
        if (!stored) {
            // The next survey is dated four days on without the milliseconds: from 29 January,
            // 21:15:42.500 to 2 February, 21:15:42.
            QCOMPARE(PreferencesStore::instance()->timeValue(Schedule::surveyAt).value_or(0),
                QDateTime(QDate(2024, 2, 2), QTime(21, 15, 42)).toMSecsSinceEpoch());
            // The fourth option leads to A, so a second question here would mean that the
            // follow-up was added in spite of the end.
            QCOMPARE(c->questions.size(), 1);
            QVERIFY(!c->getNextQuestion());
        }
    }

    void noEarlyEndOnSymptomOrSecondAnswer()
    {
        int draws = 0;
        c->setRandomSource([&] {
            ++draws;
            return true;
        });
        PreferencesStore::instance()->setValue(Schedule::crucialSymptoms, QJsonArray { "Sa" });
        QVERIFY(c->init(true));
        // Index 3 would draw the coin on "Opening", but this is the first question of a follow-up
        // survey.
        QVERIFY(c->insertAnswer(3));
        QCOMPARE(draws, 0);
        QCOMPARE(answersText(), QStringLiteral("3"));

        QVERIFY(c->init(false));
        // The first answer has to be stored for the second part, so the coin is false for it and
        // its draw is not counted. The counting source comes back before the answer is changed.
        c->setRandomSource([] { return false; });
        QVERIFY(c->insertAnswer(3));
        c->setRandomSource([&] {
            ++draws;
            return true;
        });
        QVERIFY(c->insertAnswer(4)); // an answer is stored: replaced, never ended
        QCOMPARE(draws, 0);
        QCOMPARE(answersText(), QStringLiteral("4"));
    }

    void followUpsOfSingleChoiceComeNext()
    {
        PreferencesStore::instance()->setValue(
            Schedule::crucialSymptoms, QJsonArray { "Sa", "Sb" });
        QVERIFY(c->init(true));
        QVERIFY(c->insertAnswer(0));
        // The follow-up goes directly behind the current question and not to the end, so Sb has to
        // wait.
        QCOMPARE(texts(), (QStringList { "First of sa", "Question a2", "First of sb" }));
    }

    void changingASingleChoiceAnswer()
    {
        QVERIFY(c->init(false));
        answer(0); // -> A
        answer(0); // -> A2
        QVERIFY(c->insertAnswer(0));
        QCOMPARE(texts(), (QStringList { "Opening q", "Question A", "Question A2" }));
        QCOMPARE(answersText(), QStringLiteral("0 0 0"));

        c->getPreviousQuestion();
        QVERIFY(c->insertAnswer(0)); // same answer: nothing after it changes
        QCOMPARE(answersText(), QStringLiteral("0 0 0"));
        // Options 0 and 1 of A both lead to A2. Taking A2 out and putting it back would lose its
        // answer, the last 0.
        QVERIFY(c->insertAnswer(1)); // leads to the same follow-up: everything stays
        QCOMPARE(texts().size(), 3);
        QCOMPARE(answersText(), QStringLiteral("0 1 0"));
        QVERIFY(c->insertAnswer(2)); // no follow-up: the chain goes with its answers
        QCOMPARE(texts(), (QStringList { "Opening q", "Question A" }));
        QCOMPARE(answersText(), QStringLiteral("0 2"));
        // A2 returns, but its old answer went with it when option 2 was chosen.
        QVERIFY(c->insertAnswer(0));
        QCOMPARE(texts(), (QStringList { "Opening q", "Question A", "Question A2" }));

        c->getPreviousQuestion();
        QCOMPARE(c->currentIndex, 0);
        QVERIFY(c->insertAnswer(2)); // another follow-up: A and A2 go, B comes
        QCOMPARE(texts(), (QStringList { "Opening q", "Question B" }));
        QCOMPARE(answersText(), QStringLiteral("2"));
    }

    void multipleChoiceAnswers()
    {
        QVERIFY(c->init(false));
        answer(0); // -> A
        answer(3); // -> M
        QCOMPARE(c->currentIndex, 2);
        // Follow-ups come in the order of picking: 1 leads to Y and 0 to X, so Y stands first.
        QVERIFY(c->insertAnswers({ 1, 0 }));
        QCOMPARE(texts().mid(2), (QStringList { "Question M", "Question Y", "Question X" }));
        // The same picks again must not add X and Y a second time.
        QVERIFY(c->insertAnswers({ 1, 0 }));
        QCOMPARE(texts().size(), 5);

        QVERIFY(c->insertAnswers({ 0, 2 })); // 1 deselected: Y goes; 2 has no follow-up
        QCOMPARE(texts().mid(2), (QStringList { "Question M", "Question X" }));
        QCOMPARE(answersText(), QStringLiteral("0 3 [0,2]"));
        // The new pick goes behind the kept ones, so Y now follows X, the reverse of the first
        // time.
        QVERIFY(c->insertAnswers({ 0, 2, 1 }));
        QCOMPARE(texts().mid(2), (QStringList { "Question M", "Question X", "Question Y" }));
        QVERIFY(c->insertAnswers(
            { 1, 0 })); // 2 deselected: nothing to remove; kept ones keep their order
        // The picks were given as 1, 0, but the stored list was [0,2,1]. Without 2 it is [0,1],
        // and the questions X and Y stay in step with it.
        QCOMPARE(answersText(), QStringLiteral("0 3 [0,1]"));
        QCOMPARE(texts().size(), 5);
        QCOMPARE(*c->getCurrentAnswers(), (QList<int> { 0, 1 }));
    }

    void deselectionRemovesTheFollowUpChain()
    {
        QVERIFY(c->init(false));
        answer(0);
        answer(3);
        QVERIFY(c->insertAnswers({ 0, 1 }));
        c->getNextQuestion(); // X
        // X2 is put between X and Y, so a chain can grow inside the block of follow-ups that
        // belongs to M.
        answer(0); // -> X2 right after X
        QCOMPARE(texts().mid(2),
            (QStringList { "Question M", "Question X", "Question X2", "Question Y" }));
        c->getPreviousQuestion();
        c->getPreviousQuestion();
        QCOMPARE(c->currentIndex, 2);
        // Option 0 goes, and X takes X2 along. Y was not answered yet and belongs to option 1, so
        // it moves up.
        QVERIFY(c->insertAnswers({ 1 }));
        QCOMPARE(texts().mid(2), (QStringList { "Question M", "Question Y" }));
        QCOMPARE(answersText(), QStringLiteral("0 3 [1]"));
    }

    // A changed single-choice answer whose chain reaches a multiple-choice answer: the walk ends
    // there, and the removed question's own follow-ups go with it.
    void chainReachingMultipleChoice()
    {
        QVERIFY(c->init(false));
        answer(0); // -> A
        answer(3); // -> M
        QVERIFY(c->insertAnswers({ 0, 1 }));
        c->getNextQuestion();
        answer(0); // X -> X2
        QCOMPARE(texts().size(), 6);
        // Six questions but four entries: X2 and Y are open at the end of the survey and leave no
        // trace in the list.
        QCOMPARE(answersText(), QStringLiteral("0 3 [0,1] 0"));
        while (c->currentIndex > 1)
            c->getPreviousQuestion();
        // Option 2 of A has no follow-up, so M goes, and with it X, X2 and the still open Y.
        // Removing just M would leave questions that no answer leads to.
        QVERIFY(c->insertAnswer(2));
        QCOMPARE(texts(), (QStringList { "Opening q", "Question A" }));
        QCOMPARE(answersText(), QStringLiteral("0 2"));
    }

    // A question without options could only be left: the survey refuses it where it would come.
    void questionWithoutOptionsIsRefused()
    {
        QByteArray json = questionsJson;
        // The text has to match questionsJson character for character. Otherwise replace() does
        // nothing, B keeps its option and the test fails further down.
        json.replace(
            R"("B": { "question": "Question B", "type": "single", "options": [ { "label": "B0" } ] })",
            R"("B": { "question": "Question B", "type": "single", "options": [] })");
        json.replace(R"("options": [ { "label": "t0" } ])", R"("options": [])");
        assets->questions(json);
        QVERIFY(c->init(false));
        // Option 2 leads to B. The answer is refused as a whole, so the list still holds the
        // opening question alone.
        const QStringList lines = printedDuring([&] { QVERIFY(!c->insertAnswer(2)); });
        QVERIFY(!lines.isEmpty() && lines.last().contains(QStringLiteral("no options")));
        QCOMPARE(texts(), QStringList { "Opening q" });

        PreferencesStore::instance()->setValue(
            Schedule::crucialSymptoms, QJsonArray { "Sb", "Sa" });
        const QStringList followUp = printedDuring([&] { QVERIFY(c->init(true)); });
        // In a follow-up survey the same defect does not stop the start: Sb is skipped like a
        // symptom without a question, and Sa is asked.
        QVERIFY(followUp.contains(QStringLiteral("No question for symptom available: Sb-1")));
        QCOMPARE(texts(), QStringList { "First of sa" });
    }

    void missingFollowUpChangesNothing()
    {
        QVERIFY(c->init(false));
        // The follow-up is looked up before anything is stored, so a name that leads nowhere
        // leaves answers and questions as they were.
        const QStringList lines = printedDuring([&] { QVERIFY(!c->insertAnswer(5)); });
        QVERIFY(!lines.isEmpty() && lines.last().contains(QStringLiteral("Nowhere")));
        QVERIFY(c->answers.isEmpty());
        QCOMPARE(texts().size(), 1);
    }

    void movingThroughTheSurvey()
    {
        QVERIFY(c->init(false));
        // There is nothing before the first question: the call returns null and the index stays at
        // 0 instead of becoming negative.
        QVERIFY(!c->getPreviousQuestion());
        QCOMPARE(c->currentIndex, 0);
        QVERIFY(c->insertAnswer(2)); // -> B
        QCOMPARE(c->getNextQuestion()->question, QStringLiteral("Question B"));
        QVERIFY(c->insertAnswer(0));
        const QStringList lines = printedDuring([&] {
            QVERIFY(!c->getNextQuestion());
            QVERIFY(!c->getNextQuestion());
        });
        QCOMPARE(lines.count(QStringLiteral("crucial + false")), 2); // graded at every call
        // Asking for more at the end does not move the index past the last question.
        QCOMPARE(c->currentIndex, 1);
    }

    // Going back and changing an answer that now leads to a follow-up: every later answer stays
    // with its own question and the new follow-up starts unanswered (the shipped questions).
    void changedAnswerKeepsLaterAnswersInPlace()
    {
        useShippedAssets(*assets);
        QVERIFY(c->init(false));
        answer(0); // Opening -> General
        // The picks bring in the first questions on breathlessness, swelling and tiredness, at
        // indexes 2, 3 and 4.
        QVERIFY(c->insertAnswers({ 0, 1, 2 })); // breath, swelling, tiredness
        c->getNextQuestion();
        QCOMPARE(c->currentQuestionText(),
            QStringLiteral("In the last 7 days, how often were you short of breath?"));
        answer(0); // Breathlessness-1 "Never"
        answer(0); // Swelling-1 "No swelling"
        c->getPreviousQuestion();
        c->getPreviousQuestion();
        QVERIFY(c->insertAnswer(1)); // Breathlessness-1 "Rarely" -> Breathlessness-2
        // The new question takes index 3, and an open entry is put into the answers at the same
        // place. Without it the 0 given for Swelling-1 would slide onto Breathlessness-2.
        QCOMPARE(answersText(), QStringLiteral("0 [0,1,2] 1 - 0"));

        QVERIFY(c->getNextQuestion());
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("what were you doing")));
        QVERIFY(!c->getCurrentAnswers()); // nothing pre-selected
        answer(0); // "Heavy effort" -> Breathlessness-3 comes next
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("wake you up at night")));
        // Breathlessness-3 was put in at index 4 in the same way, so the swelling answer has by
        // now moved from index 3 to 5.
        answer(2); // "Several nights"
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("swollen")));
        QCOMPARE(*c->getCurrentAnswers(), QList<int> { 0 }); // still "No swelling"
        answer(0);
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("how tired")));
        QVERIFY(!c->getCurrentAnswers());
        QVERIFY(c->insertAnswer(3)); // "Very tired"
        // In order: opening, general, three on breathlessness, swelling, tiredness.
        QCOMPARE(answersText(), QStringLiteral("0 [0,1,2] 1 0 2 0 3"));

        const QStringList lines = printedDuring([&] { QVERIFY(!c->getNextQuestion()); });
        QVERIFY(!lines.join('\n').contains(QStringLiteral("failed")));
        // Swelling was asked too, but "No swelling" keeps it out of the symptoms for the follow-up
        // survey.
        QCOMPARE(PreferencesStore::instance()->stringList(Schedule::crucialSymptoms),
            (QStringList { "Breathlessness", "Fatigue" }));
    }

    // The same walk, then a change at the multiple-choice question: removing a choice's chain
    // and adding another choice keep every remaining answer with its question.
    void changedMultipleChoiceKeepsLaterAnswersInPlace()
    {
        useShippedAssets(*assets);
        QVERIFY(c->init(false));
        answer(0);
        QVERIFY(c->insertAnswers({ 0, 1, 2 }));
        c->getNextQuestion();
        answer(0); // "Never"
        answer(1); // Swelling-1 "Slightly" -> Swelling-2
        answer(3); // "Above the knees"
        c->getPreviousQuestion();
        c->getPreviousQuestion();
        c->getPreviousQuestion();
        // The answers now read "0 [0,1,2] 1 - 1 3", with an open entry in the middle of what the
        // next step takes out.
        QVERIFY(c->insertAnswer(1)); // "Rarely": Breathlessness-2 comes in unanswered
        c->getPreviousQuestion();
        QCOMPARE(c->currentIndex, 1);
        // Both breathlessness questions go, the open one included, and the sleep question is added
        // at the end. Swelling-1 and Swelling-2 move from indexes 4 and 5 to 2 and 3 together with
        // their answers 1 and 3.
        QVERIFY(c->insertAnswers({ 1, 2, 3 })); // breath out, lying flat in
        QCOMPARE(answersText(), QStringLiteral("0 [1,2,3] 1 3"));
        QCOMPARE(c->questions.size(), 6); // Opening, General, Swelling-1, -2, Fatigue, Sleep

        c->getNextQuestion();
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("swollen")));
        QCOMPARE(*c->getCurrentAnswers(), QList<int> { 1 });
        answer(1);
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("how far up")));
        QCOMPARE(*c->getCurrentAnswers(), QList<int> { 3 });
        answer(3);
        // Tiredness was reached before but not answered, so it must not show an answer left over
        // from a removed question.
        QVERIFY(!c->getCurrentAnswers());
        answer(0); // "Not tired"
        QVERIFY(c->currentQuestionText().contains(QStringLiteral("lie to sleep")));
        QVERIFY(!c->getCurrentAnswers());
        QVERIFY(c->insertAnswer(0));
        const QStringList lines = printedDuring([&] { QVERIFY(!c->getNextQuestion()); });
        QVERIFY(!lines.join('\n').contains(QStringLiteral("failed")));
        QCOMPARE(PreferencesStore::instance()->stringList(Schedule::crucialSymptoms),
            QStringList { "Swelling" });
    }

    // A survey the user leaves stays due: nothing is written until it is graded. One that cannot
    // start (its questions cannot be read) comes back at its next due time.
    void unfinishedSurvey_data()
    {
        QTest::addColumn<bool>("crucial");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("brokenFile");
        QTest::addColumn<qint64>("surveyAt");
        QTest::addColumn<qint64>("crucialAt");
        // 5 and 9 are made-up due times that are easy to tell from a newly computed one. The ll
        // suffix makes them qint64, because Qt Test checks a value's type against its column.
        QTest::newRow("regular left") << false << QStringList() << false << 5ll << 9ll;
        // When the start fails, just the due time of the survey that was asked for moves: four
        // days for the regular one, two for the follow-up.
        QTest::newRow("regular cannot start")
            << false << QStringList() << true << daysLater(4) << 9ll;
        QTest::newRow("follow-up left") << true << QStringList { "Sa" } << false << 5ll << 9ll;
        // "Sa" stays stored, so the next attempt still has a symptom to ask about.
        QTest::newRow("follow-up cannot start")
            << true << QStringList { "Sa" } << true << 5ll << daysLater(2);
    }
    void unfinishedSurvey()
    {
        QFETCH(bool, crucial);
        QFETCH(QStringList, stored);
        QFETCH(bool, brokenFile);
        QFETCH(qint64, surveyAt);
        QFETCH(qint64, crucialAt);
        PreferencesStore *store = PreferencesStore::instance();
        store->setValue(Schedule::surveyAt, 5);
        store->setValue(Schedule::crucialSymptomsAt, 9);
        store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(stored));
        if (brokenFile)
            assets->questions("{ broken");
        QSignalSpy left(c, &SurveyController::surveyLeft);
        c->startSurvey(crucial);
        QCOMPARE(c->surveyRunning(crucial), !brokenFile);
        // The two kinds are told apart: a regular survey that runs must not count as a running
        // follow-up.
        QVERIFY(!c->surveyRunning(!crucial));
        if (!brokenFile) {
            // Index 1 suits both kinds: on "Opening" it leads to A, on "Sa-1" it has no follow-up,
            // and on neither does it draw the coin.
            QVERIFY(c->insertAnswer(1));
            // Back from the first question there is nowhere to go, so the caller has to leave the
            // survey itself.
            QVERIFY(!c->previousQuestion());
            c->leaveSurvey();
            QCOMPARE(left.size(), 1);
            QCOMPARE(left.first().first().toBool(), crucial);
            QVERIFY(!c->surveyRunning(crucial));
        }
        QCOMPARE(*store->timeValue(Schedule::surveyAt), surveyAt);
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt), crucialAt);
        QCOMPARE(store->stringList(Schedule::crucialSymptoms), stored);
    }

    // Grading dates the next survey from its own time, not from the start's.
    void gradingDatesFromItsOwnTime()
    {
        PreferencesStore *store = PreferencesStore::instance();
        store->setValue(Schedule::surveyAt, 5);
        c->startSurvey(false);
        // Starting alone leaves the due time as it was.
        QCOMPARE(*store->timeValue(Schedule::surveyAt), 5);
        // Three hours and 17 seconds lead past midnight to 30 January, so a date counted from the
        // start would be a day too early.
        const QDateTime later = Clock::instance()->now().addSecs(3 * 3600 + 17);
        Clock::instance()->freezeAt(later);
        answer(4); // no follow-up: graded
        QCOMPARE(*store->timeValue(Schedule::surveyAt), Clock::addDaysMs(later, 4));
        QVERIFY(!c->surveyRunning(false));
    }

    // Leaving after the survey was graded (the thank-you screen's way home) changes nothing.
    void leavingAGradedSurveyWritesNothing()
    {
        QVERIFY(c->init(false));
        answer(4); // no follow-up: graded
        // Grading has just written a real due time. Replacing it with 5 makes a further write by
        // leaveSurvey() visible.
        PreferencesStore::instance()->setValue(Schedule::surveyAt, 5);
        c->leaveSurvey();
        QCOMPARE(*PreferencesStore::instance()->timeValue(Schedule::surveyAt), 5);
    }

    void startSurvey_data()
    {
        QTest::addColumn<bool>("crucial");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<qint64>("surveyAt");
        QTest::addColumn<qint64>("crucialAt");
        QTest::newRow("regular") << false << QStringList() << true << false << 5ll << 6ll;
        QTest::newRow("follow-up") << true << QStringList { "Sb" } << true << false << 5ll << 6ll;
        // "Gone" has no question, so the survey starts and is graded in one go: a notice takes the
        // place of the question screen, and the follow-up's due time becomes 0.
        QTest::newRow("follow-up with nothing to ask")
            << true << QStringList { "Gone" } << false << true << 5ll << 0ll;
    }
    void startSurvey()
    {
        QFETCH(bool, crucial);
        QFETCH(QStringList, stored);
        QFETCH(bool, opens);
        QFETCH(bool, notice);
        QFETCH(qint64, surveyAt);
        QFETCH(qint64, crucialAt);
        PreferencesStore *store = PreferencesStore::instance();
        store->setValue(Schedule::surveyAt, 5);
        store->setValue(Schedule::crucialSymptomsAt, 6);
        store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(stored));
        // The spies have to exist before startSurvey(), because the signals are sent during the
        // call.
        QSignalSpy started(c, &SurveyController::surveyStarted);
        QSignalSpy requested(c, &SurveyController::questionScreenRequested);
        QSignalSpy notices(c, &SurveyController::surveyNotice);
        c->startSurvey(crucial);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first().toBool(), crucial);
        QCOMPARE(requested.size(), opens ? 1 : 0);
        QCOMPARE(notices.size(), notice ? 1 : 0);
        QCOMPARE(*store->timeValue(Schedule::surveyAt), surveyAt);
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt), crucialAt);
        if (notice) // graded at once: nothing stays crucial
            QCOMPARE(store->stringList(Schedule::crucialSymptoms), QStringList());
    }

    // The process ends (restart, watchdog, power cut) after one answer: the stored file, read
    // by a new process, holds the due time as it was, so the survey is offered again at once.
    void killedSurveyComesBack_data()
    {
        QTest::addColumn<bool>("crucial");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("due");
        QTest::newRow("regular") << false << Schedule::surveyAt << 5ll;
        QTest::newRow("follow-up") << true << Schedule::crucialSymptomsAt << 6ll;
    }
    void killedSurveyComesBack()
    {
        QFETCH(bool, crucial);
        QFETCH(QString, key);
        QFETCH(qint64, due);
        PreferencesStore *store = PreferencesStore::instance();
        store->setValue(Schedule::surveyAt, 5);
        store->setValue(Schedule::crucialSymptomsAt, 6);
        store->setValue(Schedule::crucialSymptoms, QJsonArray { QStringLiteral("Sa") });

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main() in the same program run killedSurveyChild() instead of the
        // tests. The rest of the environment is passed on unchanged.
        env.insert(QStringLiteral("TAVRA_TEST_KILLED_SURVEY"), crucial ? "crucial" : "regular");
        child.setProcessEnvironment(env);
        startProgram(child, QCoreApplication::applicationFilePath());
        QVERIFY(child.waitForFinished(60000));
        // Qt reports death by a signal as CrashExit. If the child could not start the survey, it
        // would return 2 and count as a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(child.readAllStandardOutput().contains("answered"), "child did not answer");

        // Read from the file and not from this process's store, which may still hold the values
        // set above in memory.
        const QJsonObject stored = QJsonDocument::fromJson(home->readPrefs()).object();
        QCOMPARE(qint64(stored.value(key).toDouble()), due);
    }

    void startSurveyFailureOpensNothing()
    {
        // Valid JSON without "Opening" fails like a broken file: no signal is sent, and the survey
        // is put off by four days.
        assets->questions("{}");
        PreferencesStore::instance()->setValue(Schedule::surveyAt, 5);
        QSignalSpy started(c, &SurveyController::surveyStarted);
        QSignalSpy requested(c, &SurveyController::questionScreenRequested);
        c->startSurvey(false);
        QCOMPARE(started.size(), 0);
        QCOMPARE(requested.size(), 0);
        QCOMPARE(*PreferencesStore::instance()->timeValue(Schedule::surveyAt), daysLater(4));
    }
};

// The killed survey's child: start, answer the first question, and die without cleaning up.
static int killedSurveyChild(bool crucial)
{
    // The child skips the test fixture, so it has to set the clock and the coin itself.
    Clock::instance()->freezeAt(QDateTime(QDate(2024, 1, 29), QTime(21, 15, 42, 500)));
    SurveyController *c = SurveyController::instance();
    c->setRandomSource([] { return false; });
    c->startSurvey(crucial);
    // A return from here is a normal exit, which the parent takes as a failure.
    if (c->questions.isEmpty() || !c->insertAnswer(1))
        return 2;
    std::fputs("answered\n", stdout);
    // Standard output is a pipe here and therefore buffered. SIGKILL cannot be caught and flushes
    // nothing, so without this line the parent would not see "answered".
    std::fflush(stdout);
    ::raise(SIGKILL);
    // Reached just when the signal could not be raised; the parent then sees a normal exit and
    // fails.
    return 3;
}

// Written out because the ready-made Qt Test main leaves no room for the child's branch, which has
// to come before the tests are run.
int main(int argc, char **argv)
{
    // Needed by the child as well as by the tests, which ask it for the program's own path.
    QCoreApplication app(argc, argv);
    const QByteArray child = qgetenv("TAVRA_TEST_KILLED_SURVEY");
    if (!child.isEmpty())
        return killedSurveyChild(child == "crucial");
    TestSurveyController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_surveycontroller.moc"
