/*
 * Renders a JSON value as readable text by recursion: lists and maps call of() again for what they
 * hold, while numbers go through number().
 */
#include "jsontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace JsonText {

QString number(double value)
{
    // Below 9.0e15 a whole double is exact and fits qint64, so the cast loses nothing: 3.0 gives
    // "3". Fractions, larger values and non-finite ones take the general form below, so 2.5 stays
    // "2.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.0e15)
        return QString::number(qint64(value));
    return QString::number(value);
}

QString of(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &element : value.toArray())
            parts << of(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            parts << it.key() + QStringLiteral(": ") + of(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QStringLiteral("null");
}

} // namespace JsonText
