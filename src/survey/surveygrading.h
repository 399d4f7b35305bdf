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

// Grades and writes. On failure nothing about symptoms is written; a regular survey still gets
// its next due date so the device keeps offering surveys. False on failure.
bool gradeSurvey(const QList<Question> &questions, const QList<Answer> &answers, bool crucial);

} // namespace SurveyGrading
