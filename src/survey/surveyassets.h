#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The survey's two data files, read from the device's assets directory.
namespace SurveyAssets {

inline constexpr auto questionsFile = "questions.json";
inline constexpr auto gradingFile = "survey_grading.json";

QString path(const QString &fileName, const QString &dir = QString());
// Reads and decodes one file that must hold a JSON object; nullopt with *error otherwise.
std::optional<QJsonObject> readObject(
    const QString &fileName, QString *error = nullptr, const QString &dir = QString());

} // namespace SurveyAssets
