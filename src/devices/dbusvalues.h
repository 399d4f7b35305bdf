#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Received D-Bus values as plain Qt values: structures and arrays become QVariantList, dicts
// QVariantMap, variants are unwrapped. A QDBusArgument can be read only once, so values are
// converted as soon as they arrive and may then be read by any number of listeners.
namespace DbusValues {
QVariant plain(const QVariant &value);
// A message's arguments the same way, within one budget of values and characters (a string, byte
// array or string list costs its length, every other value one): nullopt as soon as they are
// larger, with nothing more of them converted. For values of any size from outside, kept only
// for diagnosis.
std::optional<QVariantList> plainWithin(const QVariantList &values, qint64 budget);
// The D-Bus signature of one received value (before conversion).
QString signatureOf(const QVariant &value);
} // namespace DbusValues
