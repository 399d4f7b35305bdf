/*
 * Turns one JSON choice of a question into a Choices value and reads its colour text as a number.
 * Parsing is strict about types: a member of the wrong kind refuses the whole choice with a
 * message. The colour is kept as text and its digits are not checked until parseColor() is called.
 */
#include "choices.h"

#include "jsontext.h"

#include <QJsonObject>

namespace {

// Missing and null both succeed and leave out unset; any other non-text value fails.
bool optionalText(
    const QJsonObject &json, const char *name, std::optional<QString> &out, QString *error)
{
    const QJsonValue value = json.value(QLatin1String(name));
    if (value.isNull() || value.isUndefined())
        return true;
    if (!value.isString()) {
        if (error)
            *error = QStringLiteral("choice \"%1\" is not text").arg(QLatin1String(name));
        return false;
    }
    out = value.toString();
    return true;
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

// The error pointer may be null. On failure nothing half-filled is returned.
std::optional<Choices> Choices::fromJson(const QJsonValue &json, QString *error)
{
    if (!json.isObject()) {
        if (error)
            *error = QStringLiteral("choice is not an object");
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    Choices choice;
    const QJsonValue label = object.value(QLatin1String("label"));
    if (!label.isString()) {
        if (error)
            *error = QStringLiteral("choice has no text \"label\"");
        return std::nullopt;
    }
    choice.label = label.toString();
    if (!optionalText(object, "icon", choice.icon, error)
        || !optionalText(object, "color", choice.color, error)
        || !optionalText(object, "next", choice.next, error))
        return std::nullopt;
    const QJsonValue reset = object.value(QLatin1String("reset"));
    if (reset.isArray()) {
        choice.reset = reset.toArray();
    } else if (!reset.isNull() && !reset.isUndefined()) {
        if (error)
            *error = QStringLiteral("choice \"reset\" is not a list");
        return std::nullopt;
    }
    return choice;
}

// Takes decimal digits, or hexadecimal ones after a lower-case "0x"; signs and spaces are refused.
std::optional<quint32> Choices::parseColor(const QString &text)
{
    const bool hex = text.startsWith(QLatin1String("0x"));
    const QString digits = hex ? text.mid(2) : text;
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        const bool ok = hex ? (c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c))
                            : (c >= u'0' && c <= u'9');
        // isDigit() also accepts digits of other scripts, hence the ASCII test.
        if (!ok || c.unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    // Fails when the number does not fit in 64 bits.
    const quint64 value = digits.toULongLong(&ok, hex ? 16 : 10);
    if (!ok)
        return std::nullopt;
    // Keeps the low 32 bits: "0x1FF000000" gives 0xFF000000.
    return quint32(value & 0xFFFFFFFFu);
}

// Empty both for a missing colour and for one that does not parse.
std::optional<quint32> Choices::argb() const
{
    return color ? parseColor(*color) : std::nullopt;
}

// Members that are not set are written as null.
QString Choices::toString() const
{
    return QStringLiteral("icon: ") + orNull(icon) + QStringLiteral(",color: ") + orNull(color)
        + QStringLiteral(",label: ") + label + QStringLiteral(", next: ") + orNull(next)
        + QStringLiteral(", reset: ") + (reset ? JsonText::of(*reset) : QStringLiteral("null"));
}
