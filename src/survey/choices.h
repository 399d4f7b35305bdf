#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// One answer choice of a survey question. `selected` is the response screen's selection state,
// kept here so it lives as long as the running survey holds the question.
class Choices
{
public:
    std::optional<QString> icon;
    std::optional<QString> color;
    bool selected = false;
    QString label;
    std::optional<QString> next;
    std::optional<QJsonArray> reset;

    // Fails (nullopt, *error set) for anything but an object with a text "label", or a member of
    // the wrong type.
    static std::optional<Choices> fromJson(const QJsonValue &json, QString *error = nullptr);

    // An exclusive (none-of-the-above) choice clears every other selection of its question.
    bool isExclusive() const { return reset.has_value(); }
    // The colour text as ARGB: decimal digits, or hexadecimal digits after "0x", low 32 bits.
    // nullopt when absent or not such a number.
    std::optional<quint32> argb() const;
    static std::optional<quint32> parseColor(const QString &text);

    QString toString() const;
};
