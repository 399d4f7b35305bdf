/*
 * Turns the replies of a survey into one score per symptom and decides from the scores which
 * symptoms are followed up and when. gradeSurvey groups the choice labels with symptomAnswers,
 * looks them up in the grading file with score, then writes the symptom list and due dates. The
 * list is written once the last score is known, so a failure on the way leaves it untouched and
 * goes through rescheduleUnfinished.
 */
#include "surveygrading.h"

#include "diagnostics.h"
#include "healthdiagnostics.h"
#include "preferencesstore.h"
#include "schedule.h"
#include "surveyassets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <climits>
#include <cmath>

namespace SurveyGrading {

namespace {

const char *const levels[] = { "single", "double", "triple" };

bool isInteger(const QJsonValue &value)
{
    // The JSON reader keeps no difference between 2 and 2.0; a whole number is a score.
    const double v = value.toDouble();
    return value.isDouble() && v == std::trunc(v) && v >= INT_MIN && v <= INT_MAX;
}

QString scoresText(const QList<std::pair<QString, int>> &scores)
{
    QStringList parts;
    for (const auto &[name, value] : scores)
        parts << name + QStringLiteral(": ") + QString::number(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// Symptoms keep the order of first appearance and labels the order of the questions, which is the
// order score descends in. Questions without a symptom are skipped; one with a symptom needs a
// valid single choice, or grading stops.
bool symptomAnswers(const QList<Question> &questions, const QList<Answer> &answers,
    QList<std::pair<QString, QStringList>> &out, QString *error)
{
    out.clear();
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const Question &q = questions.at(i);
        const QString symptom = q.getSymptom();
        if (symptom.isEmpty())
            continue;
        const int *index = i < answers.size() ? std::get_if<int>(&answers.at(i)) : nullptr;
        if (!index || *index < 0 || *index >= q.choices.size()) {
            if (error)
                *error = QStringLiteral(
                    "question \"%1\" of symptom \"%2\" has no single-choice answer")
                             .arg(q.question, symptom);
            return false;
        }
        auto it = std::find_if(
            out.begin(), out.end(), [&](const auto &entry) { return entry.first == symptom; });
        if (it == out.end()) {
            out.append({ symptom, {} });
            // append may move the list's storage, so the iterator is taken anew.
            it = out.end() - 1;
        }
        it->second.append(q.choices.at(*index).label);
    }
    return true;
}

// The number of labels picks the table and the labels are the path through it: [A, B] reads
// "double", then A, then B. No labels, or more than three, score 0 without a lookup, which keeps
// the index into `levels` in range.
std::optional<int> score(const QJsonObject &grading, const QStringList &labels, QString *error)
{
    if (labels.isEmpty() || labels.size() > 3)
        return 0;
    const QString level = QLatin1String(levels[labels.size() - 1]);
    QJsonValue node = grading.value(level);
    QString path = QLatin1Char('"') + level + QLatin1Char('"');
    for (const QString &label : labels) {
        if (!node.isObject()) {
            if (error)
                *error = QStringLiteral("grading %1 is not an object").arg(path);
            return std::nullopt;
        }
        node = node.toObject().value(label);
        path += QStringLiteral(" / \"%1\"").arg(label);
        if (node.isUndefined()) {
            if (error)
                *error = QStringLiteral("grading has no entry %1").arg(path);
            return std::nullopt;
        }
    }
    if (!isInteger(node)) {
        if (error)
            *error = QStringLiteral("grading entry %1 is not an integer score").arg(path);
        return std::nullopt;
    }
    return int(node.toDouble());
}

// A follow-up survey with an empty symptom list gets no new date here.
void rescheduleUnfinished(bool crucial)
{
    if (!crucial)
        Schedule::setNewSurveyDate();
    else if (!PreferencesStore::instance()->stringList(Schedule::crucialSymptoms).isEmpty())
        Schedule::setCrucialSymptomsDate();
}

bool gradeSurvey(const QList<Question> &questions, const QList<Answer> &answers, bool crucial)
{
    auto failed = [crucial](const QString &why) {
        Diagnostics::line(QStringLiteral("Survey grading failed: ") + why);
        rescheduleUnfinished(crucial);
        return false;
    };

    QList<std::pair<QString, QStringList>> bySymptom;
    QString error;
    if (!symptomAnswers(questions, answers, bySymptom, &error))
        return failed(error);

    PreferencesStore *store = PreferencesStore::instance();
    // A regular survey adds to the stored list; a follow-up survey starts empty and so replaces it
    // with the symptoms still crucial.
    QStringList crucialSymptoms
        = crucial ? QStringList() : store->stringList(Schedule::crucialSymptoms);
    bool newCrucialFound = false;
    QList<std::pair<QString, int>> scores;

    const std::optional<QJsonObject> grading
        = SurveyAssets::readObject(QLatin1String(SurveyAssets::gradingFile), &error);
    if (!grading)
        return failed(error);

    for (const auto &[symptom, labels] : bySymptom) {
        const std::optional<int> value = score(*grading, labels, &error);
        if (!value)
            return failed(QStringLiteral("symptom \"%1\": %2").arg(symptom, error));
        HealthDiagnostics::line(scoresText(scores));
        scores.append({ symptom, *value });
        if (*value < crucialScore)
            continue;
        if (!crucialSymptoms.contains(symptom)) {
            crucialSymptoms.append(symptom);
            newCrucialFound = true;
        }
    }
    HealthDiagnostics::line(QStringLiteral("crucial + ")
        + (crucial ? QStringLiteral("true") : QStringLiteral("false")));

    // With [X] stored, a regular survey that finds X and Y crucial writes [X, Y] and a date 2 days
    // on; finding X alone changes neither. A follow-up survey without a crucial symptom takes the
    // second branch and writes an empty list and date 0.
    if (newCrucialFound) {
        store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(crucialSymptoms));
        Schedule::setCrucialSymptomsDate();
    } else if (crucial) {
        store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(crucialSymptoms));
        Schedule::setCrucialSymptomsDate(true);
    }
    if (!crucial)
        Schedule::setNewSurveyDate();
    return true;
}

} // namespace SurveyGrading
