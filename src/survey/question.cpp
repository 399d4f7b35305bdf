/*
 * Builds a question record from one JSON entry, checking its members in turn and stopping at the
 * first that does not fit, with the reason passed out through fail(). Options are handed to
 * Choices::fromJson, whose reason is prefixed with the option's position. The presence of a limits
 * list makes the question multiple-choice, and the limit accessors later cast its values to int,
 * relying on the range check made while parsing. The other accessors derive text from the finished
 * record and change nothing.
 */
#include "question.h"

#include "jsontext.h"
#include "stringextension.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <climits>

namespace {

void fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
}

} // namespace

std::optional<Question> Question::fromJson(const QJsonValue &json, bool isFollowup, QString *error)
{
    if (!json.isObject()) {
        fail(error, QStringLiteral("question entry is not an object"));
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    Question q;

    const QJsonValue text = object.value(QLatin1String("question"));
    if (isFollowup) {
        // JsonText::of() gives a text for non-string values too, so unlike the other branch this
        // one does not insist on a JSON string. "In the last 7 days, how bad was your Pain?"
        // becomes "How bad was your pain?", because capitalize() lowers everything after the first
        // character.
        const QString stripped = JsonText::of(text).remove(QStringLiteral("In the last 7 days, "));
        if (stripped.isEmpty()) {
            fail(error,
                QStringLiteral("\"question\" is empty once \"In the last 7 days, \" is removed"));
            return std::nullopt;
        }
        q.question = StringExtension::capitalize(stripped);
    } else {
        if (!text.isString()) {
            fail(error, QStringLiteral("\"question\" is missing or not text"));
            return std::nullopt;
        }
        q.question = text.toString();
    }

    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString()) {
        fail(error, QStringLiteral("\"type\" is missing or not text"));
        return std::nullopt;
    }
    q.type = type.toString();

    const QJsonValue next = object.value(QLatin1String("next"));
    // A missing or null "next" leaves the field unset, and any other non-text value fails the
    // whole entry. "limits" and "meta" below treat absence the same way.
    if (next.isString()) {
        q.next = next.toString();
    } else if (!next.isNull() && !next.isUndefined()) {
        fail(error, QStringLiteral("\"next\" is not text"));
        return std::nullopt;
    }

    const QJsonValue options = object.value(QLatin1String("options"));
    if (!options.isArray()) {
        fail(error, QStringLiteral("\"options\" is missing or not a list"));
        return std::nullopt;
    }
    const QJsonArray optionList = options.toArray();
    // Positions count from 0, so a bad second option is reported as "option 1: ...". One bad
    // option fails the whole question.
    for (qsizetype i = 0; i < optionList.size(); ++i) {
        QString why;
        std::optional<Choices> choice = Choices::fromJson(optionList.at(i), &why);
        if (!choice) {
            fail(error, QStringLiteral("option %1: %2").arg(i).arg(why));
            return std::nullopt;
        }
        q.choices.append(*choice);
    }

    const QJsonValue limits = object.value(QLatin1String("limits"));
    if (limits.isArray()) {
        // Element 0 is the first limit, element 1 the second; anything after them is ignored.
        const QJsonArray list = limits.toArray();
        QList<double> values;
        for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), 2); ++i) {
            const QJsonValue v = list.at(i);
            if (!v.isDouble()) {
                fail(error, QStringLiteral("\"limits\" holds something other than numbers"));
                return std::nullopt;
            }
            // The limits are compared as whole numbers; one beyond that range has no meaning.
            const double limit = v.toDouble();
            // Negating the range test also turns away NaN, for which both comparisons are false.
            // The int() casts in firstLimit() and secondLimit() are well defined because of this
            // check.
            if (!(limit >= INT_MIN && limit <= INT_MAX)) {
                fail(
                    error, QStringLiteral("limit %1 is out of range").arg(JsonText::number(limit)));
                return std::nullopt;
            }
            values.append(limit);
        }
        // An empty list still sets limits, so the question counts as multiple-choice with a first
        // limit of 0 and a second of INT_MAX.
        q.limits = values;
    } else if (!limits.isNull() && !limits.isUndefined()) {
        fail(error, QStringLiteral("\"limits\" is not a list"));
        return std::nullopt;
    }

    const QJsonValue meta = object.value(QLatin1String("meta"));
    if (meta.isObject()) {
        q.meta = meta.toObject();
    } else if (!meta.isNull() && !meta.isUndefined()) {
        fail(error, QStringLiteral("\"meta\" is not an object"));
        return std::nullopt;
    }
    q.selectedCount = 0;
    return q;
}

QString Question::getSymptom() const
{
    if (!meta)
        return QString();
    const QJsonValue symptom = meta->value(QLatin1String("symptom"));
    if (symptom.isNull() || symptom.isUndefined())
        return QString();
    // A symptom that is not text is rendered rather than dropped, so the number 4 gives "4".
    return JsonText::of(symptom);
}

int Question::firstLimit() const
{
    return limits && limits->size() > 0 ? int(limits->at(0)) : 0;
}

int Question::secondLimit() const
{
    // With limits [2] the first limit is 2 and this returns INT_MAX, which leaves the number of
    // selections open.
    return limits && limits->size() > 1 ? int(limits->at(1)) : INT_MAX;
}

QString Question::toString() const
{
    QStringList choiceTexts;
    for (const Choices &c : choices)
        choiceTexts << c.toString();
    QString limitText = QStringLiteral("null");
    if (limits) {
        QStringList parts;
        for (double v : *limits)
            parts << JsonText::number(v);
        limitText = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QStringLiteral("question: ") + question + QStringLiteral(",type: ") + type
        + QStringLiteral(",next: ") + (next ? *next : QStringLiteral("null"))
        + QStringLiteral(", choices: [") + choiceTexts.join(QStringLiteral(", "))
        + QStringLiteral("], limits: ") + limitText;
}
