/*
 * Runs one survey at a time as two lists, questions and answers, joined by position, with
 * currentIndex marking the question on screen. startSurvey loads the data through init;
 * insertAnswer or insertAnswers then stores a reply and reshapes the questions after it, adding
 * follow-ups of new choices and cutting those of dropped ones. getNextQuestion moves on and hands
 * over to grading after the last question. m_settled tells a running survey from one that was
 * graded, ended early or left.
 */
#include "surveycontroller.h"

#include "diagnostics.h"
#include "healthdiagnostics.h"
#include "preferencesstore.h"
#include "schedule.h"
#include "surveyassets.h"
#include "surveygrading.h"
#include "widgetnavigator.h"

#include <QJSEngine>
#include <QRandomGenerator>
#include <algorithm>

namespace {

bool fairCoin()
{
    return QRandomGenerator::global()->bounded(2) == 1;
}

} // namespace

// The coin is set here because the constructor leaves m_random empty, and calling an empty
// std::function throws std::bad_function_call.
SurveyController *SurveyController::instance()
{
    static SurveyController *controller = [] {
        auto *c = new SurveyController;
        c->m_random = fairCoin;
        return c;
    }();
    return controller;
}

// Without C++ ownership the QML engine could delete the object while C++ callers still use the
// same pointer from instance().
SurveyController *SurveyController::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void SurveyController::setRandomSource(std::function<bool()> source)
{
    m_random = source ? std::move(source) : fairCoin;
}

void SurveyController::resetForTest()
{
    questions.clear();
    answers.clear();
    symptomsJSON.reset();
    currentIndex = 0;
    crucial = false;
    m_settled = true;
    m_random = fairCoin;
    emit surveyChanged();
}

// A failed init announces nothing but still moves the date: 4 days for a regular survey, 2 days
// for a follow-up with stored symptoms. rescheduleUnfinished writes nothing when the symptom list
// is empty, so that case is handled here with date 0.
void SurveyController::startSurvey(bool crucial)
{
    // The due time stays as it is (in the past) until grading writes the next one: a survey left
    // with "Previous", or cut short by a restart, a watchdog kill or a power cut, stays due.
    if (!init(crucial)) {
        // The questions cannot be read: asking again at once would fail the same way.
        if (crucial
            && PreferencesStore::instance()->stringList(Schedule::crucialSymptoms).isEmpty())
            Schedule::setCrucialSymptomsDate(true);
        else
            SurveyGrading::rescheduleUnfinished(crucial);
        return;
    }
    emit surveyStarted(crucial);
    if (questions.isEmpty()) {
        // No stored symptom has a first question: there is nothing to show. Grading the empty
        // survey stores the empty list and clears the follow-up date, as answering would.
        gradeSurvey();
        emit surveyNotice(QStringLiteral("No follow-up questions available"));
        return;
    }
    emit questionScreenRequested();
}

// m_settled turns false as the last step, so an early return leaves no survey marked as running.
// `crucial` must be set before the first buildQuestion, which reads it. A follow-up survey may
// succeed with no questions; a regular one needs "Opening".
bool SurveyController::init(bool crucial)
{
    questions.clear();
    answers.clear();
    currentIndex = 0;
    this->crucial = crucial;
    // A survey that cannot start is not running: its button keeps following the schedule.
    m_settled = true;

    QString error;
    symptomsJSON = SurveyAssets::readObject(QLatin1String(SurveyAssets::questionsFile), &error);
    if (!symptomsJSON) {
        Diagnostics::line(QStringLiteral("Survey could not start: ") + error);
        emit surveyChanged();
        return false;
    }

    if (crucial) {
        const QStringList names
            = PreferencesStore::instance()->stringList(Schedule::crucialSymptoms);
        for (const QString &name : names) {
            // A stored symptom "X" opens with the entry "X-1". If that is missing or unusable, the
            // symptom is skipped and the others are still asked.
            const QString key = name + QStringLiteral("-1");
            std::optional<Question> first;
            if (symptomsJSON->contains(key)) {
                first = buildQuestion(symptomsJSON->value(key), &error);
                if (!first)
                    HealthDiagnostics::line(
                        QStringLiteral("Question \"%1\" cannot be built: %2").arg(key, error));
            }
            if (!first) {
                HealthDiagnostics::line(
                    QStringLiteral("No question for symptom available: ") + key);
                continue;
            }
            questions.append(*first);
        }
    } else {
        std::optional<Question> opening;
        if (!symptomsJSON->contains(QLatin1String("Opening")))
            error = QStringLiteral("no \"Opening\" question");
        else
            opening = buildQuestion(symptomsJSON->value(QLatin1String("Opening")), &error);
        if (!opening) {
            Diagnostics::line(QStringLiteral("Survey could not start: \"Opening\": ") + error);
            emit surveyChanged();
            return false;
        }
        questions.append(*opening);
    }
    m_settled = false;
    emit surveyChanged();
    return true;
}

// `crucial` shapes the question text, and questions compare by text alone. Follow-ups are rebuilt
// later to find their copies in the list, so the flag must not change during a survey.
std::optional<Question> SurveyController::buildQuestion(
    const QJsonValue &json, QString *error) const
{
    std::optional<Question> q = Question::fromJson(json, crucial, error);
    // A question without options could never be answered: the user could only go back.
    if (q && q->choices.isEmpty()) {
        if (error)
            *error = QStringLiteral("no options");
        return std::nullopt;
    }
    return q;
}

// nullopt has two meanings: a choice without `next` leaves *error untouched, while a missing or
// unusable entry sets it. Callers that must tell them apart check `next` first.
std::optional<Question> SurveyController::buildFollowUp(const Choices &choice, QString *error) const
{
    if (!choice.next)
        return std::nullopt;
    if (!symptomsJSON || !symptomsJSON->contains(*choice.next)) {
        if (error)
            *error = QStringLiteral("no question \"%1\"").arg(*choice.next);
        return std::nullopt;
    }
    QString why;
    std::optional<Question> q = buildQuestion(symptomsJSON->value(*choice.next), &why);
    if (!q && error)
        *error = QStringLiteral("question \"%1\": %2").arg(*choice.next, why);
    return q;
}

// The pointer refers into `questions`, so it must not be used after that list has changed.
Question *SurveyController::currentQuestion()
{
    return currentIndex >= 0 && currentIndex < questions.size() ? &questions[currentIndex]
                                                                : nullptr;
}

int SurveyController::findQuestion(const Question &q, int from) const
{
    for (int i = std::max(from, 0); i < questions.size(); ++i) {
        if (questions.at(i) == q)
            return i;
    }
    return -1;
}

// Removes the old branch before writing the new answer, because checkIfAnswerChanged finds that
// branch through the answer still stored. True does not prove that an answer was stored: the early
// end returns before setAnswerAt.
bool SurveyController::insertAnswer(int a)
{
    const Question *current = currentQuestion();
    if (!current || a < 0 || a >= current->choices.size()) {
        Diagnostics::line(QStringLiteral("Answer not stored: choice %1 does not exist").arg(a));
        return false;
    }
    // Build the follow-up before anything changes, so a broken entry leaves the survey as it was.
    std::optional<Question> followUp;
    if (current->choices.at(a).next) {
        QString error;
        followUp = buildFollowUp(current->choices.at(a), &error);
        if (!followUp) {
            Diagnostics::line(QStringLiteral("Answer not stored: ") + error);
            return false;
        }
    }
    const bool noSymptom = current->getSymptom().isEmpty();

    const bool changed = checkIfAnswerChanged(a);
    // The early end needs a first reply to an opening question without symptom, a choice index of
    // 3 or more and a true coin. After going back, an answer is already stored, so the coin is not
    // tossed again.
    if (!hasAnswerAt(currentIndex) && currentIndex == 0 && noSymptom && a > 2 && m_random()) {
        // Some of the later opening answers end the survey at once.
        Schedule::setNewSurveyDate();
        m_settled = true;
        emit surveyChanged();
        return true;
    }
    setAnswerAt(currentIndex, a);
    // `changed` is false when the follow-up already stands next; inserting it again would ask it
    // twice.
    if (changed && followUp)
        insertQuestionAt(currentIndex + 1, *followUp);
    emit surveyChanged();
    return true;
}

// Not a pure check: on a real change it also deletes the old answer's follow-ups. False means the
// questions behind can stay, because the choice is the same or the new one leads to the question
// already standing next. insertAnswer still overwrites the index then.
bool SurveyController::checkIfAnswerChanged(int a)
{
    if (!hasAnswerAt(currentIndex) || currentIndex >= questions.size() - 1)
        return true;
    const int *stored = std::get_if<int>(&answers.at(currentIndex));
    if (stored && *stored == a)
        return false;
    const Question &current = questions.at(currentIndex);
    if (a >= 0 && a < current.choices.size() && current.choices.at(a).next) {
        const std::optional<Question> followUp = buildFollowUp(current.choices.at(a), nullptr);
        if (followUp && questions.at(currentIndex + 1) == *followUp)
            return false;
    }
    QList<int> positions;
    deleteCascading(positions, currentIndex);
    return true;
}

// Skipped places become std::monostate, so entry i keeps belonging to question i. With one answer
// stored and position 3, three entries are added: 1 and 2 stay empty and 3 takes the answer.
void SurveyController::setAnswerAt(int position, const Answer &answer)
{
    while (answers.size() <= position)
        answers.append(Answer());
    answers[position] = answer;
}

void SurveyController::insertQuestionAt(int position, const Question &question)
{
    questions.insert(position, question);
    // Answers after the new question stay with their own questions: the new one gets an empty
    // place of its own.
    if (position < answers.size())
        answers.insert(position, Answer());
}

// Deleting questions can leave empty places at the end: [a, empty, b] becomes [a] once the
// question of b is gone.
void SurveyController::dropTrailingEmptyAnswers()
{
    while (!answers.isEmpty() && !isAnswered(answers.last()))
        answers.removeLast();
}

// Collects the questions that exist because of the answer at `start`, without changing the survey
// or adding `start` itself. A single-choice follow-up stands right behind its question, so the
// walk goes step by step until the next question is not the one the answer leads to. For [Q, A, B,
// C], where Q leads to A, A to B and B is unanswered, a start at 0 gives [1, 2].
void SurveyController::walkChain(QList<int> &positions, int start)
{
    int p = start;
    while (p < questions.size() - 1 && p < answers.size()) {
        const Question &q = questions.at(p);
        if (const QList<int> *selection = std::get_if<QList<int>>(&answers.at(p))) {
            // A multiple-choice answer ends the chain. When its question goes, the follow-ups of
            // its choices (appended further on) go with it, each with its own chain.
            if (!positions.contains(p))
                return;
            for (int c : *selection) {
                if (c < 0 || c >= q.choices.size())
                    continue;
                const std::optional<Question> followUp = buildFollowUp(q.choices.at(c), nullptr);
                // Follow-ups of a multiple choice do not stand next to it, so they are searched by
                // text behind p. The contains test keeps a branch from being walked twice.
                const int j = followUp ? findQuestion(*followUp, p + 1) : -1;
                if (j >= 0 && !positions.contains(j)) {
                    positions.append(j);
                    walkChain(positions, j);
                }
            }
            return;
        }
        const int *answered = std::get_if<int>(&answers.at(p));
        if (!answered)
            return;
        const int index = *answered;
        if (index < 0 || index >= q.choices.size() || !q.choices.at(index).next)
            return;
        const std::optional<Question> followUp = buildFollowUp(q.choices.at(index), nullptr);
        if (!followUp || !(questions.at(p + 1) == *followUp))
            return;
        if (!positions.contains(p + 1))
            positions.append(p + 1);
        if (!hasAnswerAt(p + 1))
            return;
        ++p;
    }
}

// Deletes the given positions plus the chain found from `start`. Working from the highest index
// down keeps the rest valid: with [1, 2], removing 1 first would shift the question at 2 to 1.
// Question and answer go together to stay paired.
void SurveyController::deleteCascading(QList<int> &positions, int start)
{
    walkChain(positions, start);
    QList<int> order = positions;
    std::sort(order.begin(), order.end(), std::greater<int>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (int m : order) {
        if (m < 0 || m >= questions.size())
            continue;
        questions.removeAt(m);
        if (m < answers.size())
            answers.removeAt(m);
    }
    dropTrailingEmptyAnswers();
}

// A single choice comes back as a one-element list. hasAnswerAt has ruled out std::monostate, so
// std::get<int> cannot throw.
std::optional<QList<int>> SurveyController::getCurrentAnswers() const
{
    if (!hasAnswerAt(currentIndex))
        return std::nullopt;
    const Answer &stored = answers.at(currentIndex);
    if (const QList<int> *list = std::get_if<QList<int>>(&stored))
        return *list;
    return QList<int> { std::get<int>(stored) };
}

// Follow-ups are built for newly chosen entries before checkIfNewAnswer deletes anything, so a
// failure changes nothing. An unchanged selection also returns true.
bool SurveyController::insertAnswers(const QList<int> &selection)
{
    const Question *current = currentQuestion();
    if (!current)
        return false;
    for (qsizetype i = 0; i < selection.size(); ++i) {
        const int k = selection.at(i);
        // indexOf gives the first place of k, which exposes repeats: in [2, 4, 2] the last entry
        // has i = 2 but indexOf 0.
        if (k < 0 || k >= current->choices.size() || selection.indexOf(k) != i) {
            Diagnostics::line(
                QStringLiteral("Answer not stored: choice %1 does not exist or is given twice")
                    .arg(k));
            return false;
        }
    }
    const std::optional<QList<int>> stored = getCurrentAnswers();
    QList<Question> followUps;
    for (int k : selection) {
        if ((stored && stored->contains(k)) || !current->choices.at(k).next)
            continue;
        QString error;
        std::optional<Question> followUp = buildFollowUp(current->choices.at(k), &error);
        if (!followUp) {
            Diagnostics::line(QStringLiteral("Answer not stored: ") + error);
            return false;
        }
        followUps.append(*followUp);
    }

    if (!checkIfNewAnswer(selection))
        return true;
    questions.append(followUps);
    if (!stored) {
        setAnswerAt(currentIndex, selection);
    } else {
        // Kept choices hold their earlier order and new ones follow: stored [1, 3] with selection
        // [4, 3] gives [3, 4].
        QList<int> merged = *stored;
        for (int k : *stored) {
            if (!selection.contains(k))
                merged.removeOne(k);
        }
        for (int k : selection) {
            if (!stored->contains(k))
                merged.append(k);
        }
        answers[currentIndex] = merged;
    }
    emit surveyChanged();
    return true;
}

// Also deletes the follow-ups of choices that are no longer selected. Order counts in the
// comparison: [1, 3] against [3, 1] is new, though nothing is deleted then.
bool SurveyController::checkIfNewAnswer(const QList<int> &selection)
{
    const std::optional<QList<int>> stored = getCurrentAnswers();
    if (!stored)
        return true;
    // Two empty selections are the same; Qt 6.4's list comparison would hand memcmp a null
    // pointer for them (undefined behaviour).
    if (stored->size() == selection.size() && (selection.isEmpty() || *stored == selection))
        return false;
    for (int c : *stored) {
        if (selection.contains(c))
            continue;
        const Question &current = questions.at(currentIndex);
        if (c < 0 || c >= current.choices.size() || !current.choices.at(c).next)
            continue;
        const std::optional<Question> followUp = buildFollowUp(current.choices.at(c), nullptr);
        // Follow-ups of this answer were appended after it; an equal question earlier in the
        // survey belongs to another answer.
        const int j = followUp ? findQuestion(*followUp, currentIndex + 1) : -1;
        if (j >= 0) {
            // Seeding the list with j deletes the follow-up itself along with its chain. Since j
            // lies behind currentIndex, the current question and its answer keep their places.
            QList<int> positions { j };
            deleteCascading(positions, j);
        }
    }
    return true;
}

Question *SurveyController::getNextQuestion()
{
    if (currentIndex + 1 < questions.size()) {
        ++currentIndex;
        emit surveyChanged();
        return &questions[currentIndex];
    }
    gradeSurvey();
    return nullptr;
}

Question *SurveyController::getPreviousQuestion()
{
    if (currentIndex < 1)
        return nullptr;
    --currentIndex;
    emit surveyChanged();
    return &questions[currentIndex];
}

// Settled is set whatever the result, since a failed grading does its own rescheduling; a later
// leaveSurvey then does nothing.
bool SurveyController::gradeSurvey()
{
    m_settled = true;
    return SurveyGrading::gradeSurvey(questions, answers, crucial);
}

// The guard keeps surveyLeft from being emitted twice for one survey, or after grading or an early
// end.
void SurveyController::leaveSurvey()
{
    if (m_settled)
        return;
    m_settled = true;
    Diagnostics::line(QStringLiteral("Survey left before its end; it stays due"));
    emit surveyLeft(crucial);
}

bool SurveyController::surveyRunning(bool crucial) const
{
    return !m_settled && this->crucial == crucial;
}

// Offered after a regular survey whose first answer is choice 0, 1 or 2. An early end stored no
// answer, so the empty list rules it out; a multiple-choice first answer yields a null pointer and
// is ruled out too.
bool SurveyController::showWatchDialog() const
{
    if (answers.isEmpty())
        return false;
    if (Schedule::isProtocolRunning())
        return false;
    if (crucial)
        return false;
    const int *first = std::get_if<int>(&answers.first());
    return first && *first < 3;
}

// The value is stored before the refresh is raised, so that a reload finds it. The refresh follows
// whatever SetProtocolLater returns.
void SurveyController::watchLater()
{
    Schedule::SetProtocolLater();
    WidgetNavigator::instance()->raiseRefreshPref();
}

void SurveyController::watchStart()
{
    Schedule::SetProtocolStart();
    WidgetNavigator::instance()->raiseRefreshPref();
}

QString SurveyController::currentQuestionText() const
{
    return currentIndex < questions.size() ? questions.at(currentIndex).question : QString();
}

QString SurveyController::currentSymptom() const
{
    return currentIndex < questions.size() ? questions.at(currentIndex).getSymptom() : QString();
}
