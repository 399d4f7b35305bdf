#pragma once

#include "answer.h"
#include "question.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// `surveyController`: the survey being answered. One instance for the process, re-initialised by
// every survey. The screens read `questions`, `answers` and `currentIndex` and change the survey
// only through the operations below. Everything runs on the UI thread; the preferences store and
// the asset reads are synchronous, so an operation has completed when it returns.
class SurveyController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SurveyController)
    QML_SINGLETON
    Q_PROPERTY(int currentIndex READ getCurrentIndex NOTIFY surveyChanged)
    Q_PROPERTY(bool crucial READ isCrucial NOTIFY surveyChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY surveyChanged)
    Q_PROPERTY(QString currentQuestionText READ currentQuestionText NOTIFY surveyChanged)
    Q_PROPERTY(QString currentSymptom READ currentSymptom NOTIFY surveyChanged)
public:
    static SurveyController *instance();
    static SurveyController *create(QQmlEngine *, QJSEngine *);

    QList<Question> questions;
    QList<Answer> answers;
    std::optional<QJsonObject> symptomsJSON;
    int currentIndex = 0;
    bool crucial = false;

    // The home screen's entry: load the questions, report that the button used turns inactive
    // (surveyStarted) and ask for the question screen (questionScreenRequested). The due time is
    // left as it is: only grading writes the next one.
    Q_INVOKABLE void startSurvey(bool crucial = false);

    // False (with a diagnostic line) when the questions file or, for a regular survey, "Opening"
    // cannot be used.
    bool init(bool crucial);
    // False when the choice's follow-up cannot be built; nothing is changed then.
    bool insertAnswer(int a);
    bool insertAnswers(const QList<int> &selection);
    bool checkIfAnswerChanged(int a);
    bool checkIfNewAnswer(const QList<int> &selection);
    void deleteCascading(QList<int> &positions, int start);
    std::optional<QList<int>> getCurrentAnswers() const;
    // nullptr when the survey is complete (grading has then run) or at the first question.
    Question *getNextQuestion();
    Question *getPreviousQuestion();
    // For the screens: move back one question; false at the first question.
    Q_INVOKABLE bool previousQuestion() { return getPreviousQuestion() != nullptr; }
    Question *currentQuestion();
    // The user left the survey before its end (Previous on the first question): nothing is
    // written, it stays due (surveyLeft).
    Q_INVOKABLE void leaveSurvey();
    // A survey of this kind is on screen and not yet graded, ended early or left.
    bool surveyRunning(bool crucial) const;

    // False when grading could not finish (broken grading file or survey data).
    bool gradeSurvey();
    Q_INVOKABLE bool showWatchDialog() const;

    // The end-of-survey watch offer: store the choice, then tell the home screen to reload.
    Q_INVOKABLE void watchLater();
    Q_INVOKABLE void watchStart();

    // The fair coin of the early end; tests fix it.
    void setRandomSource(std::function<bool()> source);

    int getCurrentIndex() const { return currentIndex; }
    bool isCrucial() const { return crucial; }
    int questionCount() const { return int(questions.size()); }
    QString currentQuestionText() const;
    QString currentSymptom() const;

    // For tests: forget the survey, as a new process would.
    void resetForTest();

signals:
    void surveyChanged();
    // The home screen clears `followUpDue` (crucial) or `surveyDue`.
    void surveyStarted(bool crucial);
    // The survey was left unanswered: its button turns active again.
    void surveyLeft(bool crucial);
    // The survey screens open over the home screen with the question at `currentIndex`.
    void questionScreenRequested();
    // Nothing to ask (a follow-up survey with no question): the survey was graded at once.
    void surveyNotice(const QString &text);

private:
    // Private, so QML takes the one instance from create() instead of making its own.
    explicit SurveyController(QObject *parent = nullptr)
        : QObject(parent)
    { }
    bool hasAnswerAt(int position) const
    {
        return position >= 0 && position < answers.size() && isAnswered(answers.at(position));
    }
    void setAnswerAt(int position, const Answer &answer);
    void insertQuestionAt(int position, const Question &question);
    void dropTrailingEmptyAnswers();
    std::optional<Question> buildQuestion(const QJsonValue &json, QString *error) const;
    std::optional<Question> buildFollowUp(const Choices &choice, QString *error) const;
    void walkChain(QList<int> &positions, int start);
    int findQuestion(const Question &q, int from) const;

    std::function<bool()> m_random;
    // The running survey has been graded, ended early or left: its due dates are written.
    bool m_settled = true;
};
