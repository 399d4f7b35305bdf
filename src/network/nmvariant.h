#pragma once

#include "nmsettingsdict.h"

#include <optional>

typedef struct _GVariant GVariant;

// NetworkManager's settings dictionary between GLib's GVariant (what libnm's bus connection
// carries) and the shell's own ordered form. Pure conversions: no bus, no client.
namespace NmVariant {
// A floating a{sa{sv}} value, groups and keys in the dictionary's order.
GVariant *fromSettings(const NmSettingsDict &dict);
// Null when `value` is not an a{sa{sv}}.
std::optional<NmSettingsDict> toSettings(GVariant *value);
} // namespace NmVariant
