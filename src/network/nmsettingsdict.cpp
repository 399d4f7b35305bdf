/*
 * Linear scans by exact, case-sensitive name; the pointer returned leads into the caller's list
 * and holds only while that list lives unchanged.
 */
#include "nmsettingsdict.h"

const NmSettingsGroup *NmSettings::group(const NmSettingsDict &dict, const QString &name)
{
    for (const auto &entry : dict) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

const QVariant *NmSettings::value(const NmSettingsGroup &group, const QString &key)
{
    for (const auto &entry : group) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}
