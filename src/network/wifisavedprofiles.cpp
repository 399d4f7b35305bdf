/*
 * Keeps the list of stored Wi-Fi profiles by rereading them whenever the profile watch fires, and
 * finds, deletes and forgets them. Deletion is asynchronous, so a profile on its way out is marked
 * in m_deleting, which load() and storedProfile() skip. The mark goes when the profile is no
 * longer listed, or when a delete made by forget() is refused.
 */
#include "wifisavedprofiles.h"

#include "networkmanagersetting.h"
#include "nmoperations.h"

namespace {
const QString kWirelessType = QStringLiteral("802-11-wireless");
}

void WifiSavedProfiles::start()
{
    // Watching starts before the first read, so a profile added around that read still leads to a
    // load().
    m_watch = NmOperations::watchProfiles(this, [this] { load(); });
    load();
}

void WifiSavedProfiles::load(std::function<void(bool)> done)
{
    const QStringList listed = NmOperations::connections();
    // Drops the marks of profiles that are gone: with A and B marked and B and C listed, only B
    // stays marked.
    m_deleting.intersect(QSet<QString>(listed.begin(), listed.end()));
    QHash<QString, QString> connections;
    QStringList ssids;
    QList<WifiSavedModel::Row> rows;
    bool failed = false;
    for (const QString &profile : listed) {
        if (m_deleting.contains(profile))
            continue;
        const std::optional<NmSettingsDict> settings = NmOperations::localSettings(profile);
        const NmSettingsGroup *group
            = settings ? NmSettings::group(*settings, QStringLiteral("connection")) : nullptr;
        const QVariant *type = group ? NmSettings::value(*group, QStringLiteral("type")) : nullptr;
        // Missing settings or a missing group arrive here as a null type, so such a profile is
        // skipped without counting as a failure, and the settings can be dereferenced below.
        if (!type || type->toString() != kWirelessType)
            continue;
        // Listed even when the SSID is not UTF-8 (shown with replacement characters); a profile
        // that cannot be read is skipped and told, never a reason to freeze the list.
        const auto record
            = NetworkManagerSetting::de(*settings, NetworkManagerSetting::SsidDecoding::Lossy);
        if (!record.value) {
            failed = true;
            m_log.once(QStringLiteral("saved networks"), record.error);
            continue;
        }
        // Two profiles with one SSID both get a row, but the map keeps the one listed later.
        connections.insert(record.value->wireless.ssid, profile);
        ssids.append(record.value->wireless.ssid);
        rows.append({ profile, record.value->wireless.ssid });
    }
    m_connections = connections;
    if (ssids != m_ssids || rows != m_rows) {
        m_ssids = ssids;
        m_rows = rows;
        m_model.update(rows);
        emit changed();
    }
    if (done)
        done(!failed);
}

QString WifiSavedProfiles::storedProfile(const QString &ssid) const
{
    // The map dates from the last load(), so a miss or a marked entry falls through to a fresh
    // lookup. That is searched from the end: with A and B stored and B marked, A is returned.
    const QString listed = m_connections.value(ssid);
    if (!listed.isEmpty() && !m_deleting.contains(listed))
        return listed;
    const QStringList stored = NmOperations::wifiProfilesWithSsid(ssid);
    for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
        if (!m_deleting.contains(*it))
            return *it;
    }
    return {};
}

QString WifiSavedProfiles::keyMgmt(const QString &profile)
{
    const std::optional<NmSettingsDict> settings = NmOperations::localSettings(profile);
    const NmSettingsGroup *group = settings
        ? NmSettings::group(*settings, QStringLiteral("802-11-wireless-security"))
        : nullptr;
    const QVariant *keyMgmt
        = group ? NmSettings::value(*group, QStringLiteral("key-mgmt")) : nullptr;
    // Empty when the profile has no security group, no key-mgmt value or no settings to read.
    return keyMgmt ? keyMgmt->toString() : QString();
}

void WifiSavedProfiles::remove(const QString &profile)
{
    if (profile.isEmpty())
        return;
    // Marked before the call, so a load() that runs ahead of the reply already leaves the profile
    // out.
    m_deleting.insert(profile);
    NmOperations::deleteConnection(profile, this, [](const CallResult<bool> &) {});
}

void WifiSavedProfiles::forget(const QString &ssid)
{
    QStringList profiles;
    // Gathers every profile stored for the SSID, each once: B in the map and A, B from the lookup
    // give B, A. One left behind could still be found by storedProfile().
    if (m_connections.contains(ssid))
        profiles.append(m_connections.take(ssid));
    for (const QString &profile : NmOperations::wifiProfilesWithSsid(ssid)) {
        if (!profiles.contains(profile))
            profiles.append(profile);
    }
    for (const QString &profile : std::as_const(profiles)) {
        m_deleting.insert(profile);
        NmOperations::deleteConnection(
            profile, this, [this, ssid, profile](const CallResult<bool> &reply) {
                if (reply.ok())
                    return;
                Diagnostics::line(
                    QStringLiteral("wifi: could not forget %1: %2").arg(ssid, reply.errorText()));
                // The mark must go before load(), which would otherwise skip the profile instead
                // of listing it again.
                m_deleting.remove(profile);
                emit forgetRefused(ssid);
                load();
            });
    }
    // The rows go at once, ahead of the replies. Both lists are trimmed together because load()
    // compares against both to decide whether anything changed.
    if (m_ssids.removeAll(ssid) > 0) {
        m_rows.removeIf([&](const WifiSavedModel::Row &row) { return row.name == ssid; });
        m_model.update(m_rows);
        emit changed();
    }
}
