#pragma once

#include "choices.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One survey question as built from an entry of the questions file. Questions are told apart by
// their text alone, so equality compares nothing else.
class Question
{
public:
    QString question;
    QString type;
    std::optional<QString> next;
    QList<Choices> choices;
    std::optional<QList<double>> limits;
    int selectedCount = 0;
    std::optional<QJsonObject> meta;

    // With isFollowup the text loses every "In the last 7 days, " and is capitalised. Fails
    // (nullopt, *error set) when the entry cannot be built.
    static std::optional<Question> fromJson(
        const QJsonValue &json, bool isFollowup = false, QString *error = nullptr);

    QString getSymptom() const;
    bool isMultipleChoice() const { return limits.has_value(); }
    // First and second limit of a multiple-choice question; missing ones do not restrict.
    int firstLimit() const;
    int secondLimit() const;

    QString toString() const;

    friend bool operator==(const Question &a, const Question &b)
    {
        return a.question == b.question;
    }
};
