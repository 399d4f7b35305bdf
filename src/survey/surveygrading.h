#pragma once

#include "answer.h"
#include "question.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Scores every symptom met in a finished survey from the grading file and stores the crucial
// symptoms and the next due dates.
namespace SurveyGrading {

inline constexpr int crucialScore = 2;

// Symptom name -> labels chosen for its questions, symptoms in order of first occurrence.
// False (with *error) when a symptom question holds no single-choice answer.
bool symptomAnswers(const QList<Question> &questions, const QList<Answer> &answers,
    QList<std::pair<QString, QStringList>> &out, QString *error);

// The score of one symptom's labels; nullopt (with *error) when the grading file lacks it.
std::optional<int> score(const QJsonObject &grading, const QStringList &labels, QString *error);

// A survey that ends without grades (left, could not start, grading failed) must not leave its
// due date at the 0 written when it started: a regular survey comes back in 4 days, a follow-up
// survey in 2 days while symptoms are still stored (the list is kept).
void rescheduleUnfinished(bool crucial);

// Grades and writes. On failure nothing about symptoms is written and the survey is rescheduled
// as an unfinished one. False on failure.
bool gradeSurvey(const QList<Question> &questions, const QList<Answer> &answers, bool crucial);

} // namespace SurveyGrading
