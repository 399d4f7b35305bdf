#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

// NetworkManager's connection-settings dictionary (D-Bus a{sa{sv}}) in the order it travels:
// setting groups by name, each a list of keys with their values. The order of groups and keys is
// kept as written. Values hold their plain form: QString (s, o, g), QByteArray (ay), bool,
// qlonglong / qulonglong (integers) or double; any other D-Bus value arrives as its text.
using NmSettingsGroup = QList<std::pair<QString, QVariant>>;
using NmSettingsDict = QList<std::pair<QString, NmSettingsGroup>>;

namespace NmSettings {
// The first group / key of that name, or null.
const NmSettingsGroup *group(const NmSettingsDict &dict, const QString &name);
const QVariant *value(const NmSettingsGroup &group, const QString &key);
} // namespace NmSettings
