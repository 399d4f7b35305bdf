#include "dbusvalues.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace {

// D-Bus itself allows 64 nested containers; anything deeper is not read but skipped.
constexpr int maxDepth = 64;

// What is left of a conversion's budget; unlimited when negative at the start.
struct Budget
{
    qint64 left = -1;
    bool over = false;
    bool limited() const { return left >= 0 || over; }
    // False (and from then on) once `cost` does not fit.
    bool take(qint64 cost)
    {
        if (over)
            return false;
        if (left < 0)
            return true;
        if (cost > left) {
            over = true;
            return false;
        }
        left -= cost;
        return true;
    }
};

QVariant plainAt(const QVariant &value, int depth, Budget &budget);

QVariant readOne(const QDBusArgument &arg, int depth, Budget &budget)
{
    // Out of budget: nothing more is read (leaving a container early skips the rest of it).
    if (!budget.take(1))
        return {};
    if (depth > maxDepth) {
        arg.asVariant(); // consumes the element whole
        return {};
    }
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        return plainAt(arg.asVariant(), depth + 1, budget);
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        arg >> inner;
        return plainAt(inner.variant(), depth + 1, budget);
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd() && !budget.over)
            list.append(readOne(arg, depth + 1, budget));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList members;
        arg.beginStructure();
        while (!arg.atEnd() && !budget.over)
            members.append(readOne(arg, depth + 1, budget));
        arg.endStructure();
        return members;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd() && !budget.over) {
            arg.beginMapEntry();
            const QVariant key = readOne(arg, depth + 1, budget);
            map.insert(key.toString(), readOne(arg, depth + 1, budget));
            arg.endMapEntry();
        }
        arg.endMap();
        return map;
    }
    default:
        // A type this connection cannot read (a unix file descriptor where descriptor passing
        // was not negotiated): step over it, or the loops above would never reach the end.
        if (!arg.atEnd())
            arg.asVariant();
        return {};
    }
}

// The cost of a value QtDBus has already converted: its length for text and lists of text.
qint64 costOf(const QVariant &value, const Budget &budget)
{
    if (!budget.limited())
        return 1;
    switch (value.typeId()) {
    case QMetaType::QString:
        return 1 + value.toString().size();
    case QMetaType::QByteArray:
        return 1 + value.toByteArray().size();
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        qint64 cost = 1;
        for (const QString &s : list) {
            cost += 1 + s.size();
            if (cost > budget.left)
                break;
        }
        return cost;
    }
    default:
        return 1;
    }
}

QVariant plainAt(const QVariant &value, int depth, Budget &budget)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return readOne(qvariant_cast<QDBusArgument>(value), depth, budget);
    if (!budget.take(costOf(value, budget)))
        return {};
    if (depth > maxDepth)
        return {};
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainAt(qvariant_cast<QDBusVariant>(value).variant(), depth + 1, budget);
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    if (value.metaType() == QMetaType::fromType<QDBusSignature>())
        return qvariant_cast<QDBusSignature>(value).signature();
    return value;
}

} // namespace

QVariant DbusValues::plain(const QVariant &value)
{
    Budget unlimited;
    return plainAt(value, 0, unlimited);
}

std::optional<QVariantList> DbusValues::plainWithin(const QVariantList &values, qint64 budget)
{
    Budget left { std::max<qint64>(budget, 0) };
    QVariantList plain;
    for (const QVariant &value : values) {
        plain.append(plainAt(value, 0, left));
        if (left.over)
            return std::nullopt;
    }
    return plain;
}

// Structured values carry their signature inside the QDBusArgument; for others it is looked up
// from the Qt type, and a type without one gives an empty string.
QString DbusValues::signatureOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature();
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}
