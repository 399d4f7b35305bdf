/*
 * Turns received D-Bus values of unknown shape into plain Qt values by two functions that call
 * each other. plainAt unwraps a value already held in a QVariant, readOne takes the next element
 * off a QDBusArgument, and both pass on a growing depth that bounds the recursion. The container
 * loops run until the argument is at its end, so readOne has to consume an element even when it
 * cannot use it.
 */
#include "dbusvalues.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QVariantList>
#include <QVariantMap>

namespace {

// D-Bus itself allows 64 nested containers; anything deeper is not read but skipped.
constexpr int maxDepth = 64;

QVariant plainAt(const QVariant &value, int depth);

// For example, "a(ss)" with one entry enters as an array at depth 0, its structure is read at
// depth 1 and the strings at depth 2, giving a list that holds one list of two strings.
QVariant readOne(const QDBusArgument &arg, int depth)
{
    if (depth > maxDepth) {
        arg.asVariant(); // consumes the element whole
        return {};
    }
    switch (arg.currentType()) {
    case QDBusArgument::BasicType:
        return plainAt(arg.asVariant(), depth + 1);
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        arg >> inner;
        return plainAt(inner.variant(), depth + 1);
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list.append(readOne(arg, depth + 1));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList members;
        arg.beginStructure();
        while (!arg.atEnd())
            members.append(readOne(arg, depth + 1));
        arg.endStructure();
        return members;
    }
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            // Key and value need separate statements: both reads move the same position, and C++
            // leaves the order of two reads within one call's arguments open.
            const QVariant key = readOne(arg, depth + 1);
            map.insert(key.toString(), readOne(arg, depth + 1));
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

QVariant plainAt(const QVariant &value, int depth)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return readOne(qvariant_cast<QDBusArgument>(value), depth);
    if (depth > maxDepth)
        return {};
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainAt(qvariant_cast<QDBusVariant>(value).variant(), depth + 1);
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    if (value.metaType() == QMetaType::fromType<QDBusSignature>())
        return qvariant_cast<QDBusSignature>(value).signature();
    return value;
}

} // namespace

QVariant DbusValues::plain(const QVariant &value)
{
    return plainAt(value, 0);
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
