#pragma once

#include <QString>
#include <QVariant>

// Received D-Bus values as plain Qt values: structures and arrays become QVariantList, dicts
// QVariantMap, variants are unwrapped. A QDBusArgument can be read only once, so values are
// converted as soon as they arrive and may then be read by any number of listeners.
namespace DbusValues {
QVariant plain(const QVariant &value);
// The D-Bus signature of one received value (before conversion).
QString signatureOf(const QVariant &value);
} // namespace DbusValues
