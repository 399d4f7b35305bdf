/*
 * Answers questions about Wi-Fi devices, connections and stored profiles from the objects libnm
 * already holds in memory. A read typically takes an object path, lets NmObjects find the libnm
 * object behind it, asks that object for one value and returns plain Qt data, so no GLib pointer
 * leaves these functions. Nothing is remembered between calls: an object that has gone gives the
 * read's fallback value, and a path returned by one read can be passed to the next, from device to
 * active connection to profile.
 */
#include "nmobjects.h"
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmoperations.h"

#include "networkmanagersetting.h"
#include "nmvariant.h"

using namespace NmObjects;

namespace {
// Accepts null, so callers can pass on a missing configuration without testing it. The array
// belongs to the configuration and is not freed here.
QString firstAddress(NMIPConfig *config)
{
    const GPtrArray *addresses = config ? nm_ip_config_get_addresses(config) : nullptr;
    if (!addresses || addresses->len == 0)
        return {};
    return QString::fromUtf8(
        nm_ip_address_get_address(static_cast<NMIPAddress *>(addresses->pdata[0])));
}

template<typename Item>
QStringList paths(const GPtrArray *items)
{
    QStringList result;
    // The test of `items` sits in the loop condition, so a null array gives an empty list. The
    // array stays libnm's.
    for (guint i = 0; items && i < items->len; ++i)
        result.append(pathOf(items->pdata[i]));
    return result;
}
} // namespace

bool NmOperations::wirelessEnabled()
{
    NMClient *nm = client();
    // Without a client this reads as on, while running() uses `nm &&` and reads as not running: an
    // absent client is reported there, not as a radio switched off.
    return !nm || nm_client_wireless_get_enabled(nm);
}

bool NmOperations::wirelessHardwareEnabled()
{
    NMClient *nm = client();
    return !nm || nm_client_wireless_hardware_get_enabled(nm);
}

bool NmOperations::running()
{
    NMClient *nm = client();
    return nm && nm_client_get_nm_running(nm);
}

QString NmOperations::wirelessDevice()
{
    return pathOf(firstWifiDevice());
}

uint NmOperations::deviceState(const QString &path)
{
    NMDevice *dev = device(path);
    // 0 is libnm's own "unknown" state, so a device that has gone and one in an unknown state read
    // the same.
    return dev ? uint(nm_device_get_state(dev)) : 0u;
}

uint NmOperations::deviceStateReason(const QString &path)
{
    NMDevice *dev = device(path);
    // 0 is libnm's "no reason given".
    return dev ? uint(nm_device_get_state_reason(dev)) : 0u;
}

QString NmOperations::deviceActiveConnection(const QString &path)
{
    NMDevice *dev = device(path);
    return dev ? pathOf(nm_device_get_active_connection(dev)) : QString();
}

uint NmOperations::activeConnectionState(const QString &path)
{
    NMActiveConnection *ac = activeConnection(path);
    return ac ? uint(nm_active_connection_get_state(ac)) : 0u;
}

QString NmOperations::activeConnectionProfile(const QString &path)
{
    NMActiveConnection *ac = activeConnection(path);
    return ac ? pathOf(nm_active_connection_get_connection(ac)) : QString();
}

QString NmOperations::activeConnectionAddress(const QString &path)
{
    NMActiveConnection *ac = activeConnection(path);
    // An unknown connection and one with no IPv4 configuration both reach firstAddress as null and
    // read as empty.
    return firstAddress(ac ? nm_active_connection_get_ip4_config(ac) : nullptr);
}

QString NmOperations::activeConnectionAddress6(const QString &path)
{
    NMActiveConnection *ac = activeConnection(path);
    return firstAddress(ac ? nm_active_connection_get_ip6_config(ac) : nullptr);
}

QStringList NmOperations::accessPoints(const QString &path)
{
    NMDeviceWifi *dev = wifiDevice(path);
    return paths<NMAccessPoint>(dev ? nm_device_wifi_get_access_points(dev) : nullptr);
}

QString NmOperations::activeAccessPoint(const QString &path)
{
    NMDeviceWifi *dev = wifiDevice(path);
    return dev ? pathOf(nm_device_wifi_get_active_access_point(dev)) : QString();
}

qint64 NmOperations::lastScan(const QString &path)
{
    NMDeviceWifi *dev = wifiDevice(path);
    // libnm counts this in milliseconds since boot, not wall-clock time, so compare it only with
    // other readings of that clock.
    return dev ? qint64(nm_device_wifi_get_last_scan(dev)) : -1;
}

NmAccessPointInfo NmOperations::accessPoint(const QString &path)
{
    // The qualifier is needed: inside this function the plain name would find
    // NmOperations::accessPoint itself, not the lookup.
    NMAccessPoint *ap = NmObjects::accessPoint(path);
    NmAccessPointInfo info;
    if (!ap)
        return info;
    // Set only once the object is known. A listed access point may have strength 0 or no flags, so
    // `found` is what tells it from a missing one.
    info.found = true;
    info.ssid = bytes(nm_access_point_get_ssid(ap));
    info.strength = nm_access_point_get_strength(ap);
    info.flags = uint(nm_access_point_get_flags(ap));
    info.wpaFlags = uint(nm_access_point_get_wpa_flags(ap));
    info.rsnFlags = uint(nm_access_point_get_rsn_flags(ap));
    return info;
}

QStringList NmOperations::connections()
{
    NMClient *nm = client();
    return paths<NMRemoteConnection>(nm ? nm_client_get_connections(nm) : nullptr);
}

QStringList NmOperations::wifiProfilesWithSsid(const QString &ssid)
{
    NMClient *nm = client();
    const GPtrArray *profiles = nm ? nm_client_get_connections(nm) : nullptr;
    QStringList result;
    for (guint i = 0; profiles && i < profiles->len; ++i) {
        const QByteArray bytes = NmObjects::profileSsid(NM_CONNECTION(profiles->pdata[i]));
        // The match is on displayed text, not raw bytes, so different SSIDs that decode to the
        // same text all match. Profiles without SSID bytes, such as wired ones, are skipped even
        // when `ssid` is empty.
        if (!bytes.isEmpty() && NetworkManagerSetting::displaySsid(bytes) == ssid)
            result.append(pathOf(profiles->pdata[i]));
    }
    return result;
}

std::optional<NmSettingsDict> NmOperations::localSettings(const QString &path)
{
    NMRemoteConnection *connection = profile(path);
    if (!connection)
        return std::nullopt;
    GVariant *settings
        = nm_connection_to_dbus(NM_CONNECTION(connection), NM_CONNECTION_SERIALIZE_WITH_NON_SECRET);
    if (!settings)
        return std::nullopt;
    // nm_connection_to_dbus returns a floating reference. Sinking makes it one owned here, which
    // the unref below drops after the conversion; the null check has to come first.
    g_variant_ref_sink(settings);
    std::optional<NmSettingsDict> dict = NmVariant::toSettings(settings);
    g_variant_unref(settings);
    return dict;
}

QString NmOperations::profileUuid(const QString &path)
{
    NMRemoteConnection *connection = profile(path);
    // The string belongs to the connection, so it is turned into a QString and not freed.
    const char *uuid = connection ? nm_connection_get_uuid(NM_CONNECTION(connection)) : nullptr;
    return uuid ? QString::fromUtf8(uuid) : QString();
}

QString NmOperations::profileWithUuid(const QString &uuid)
{
    return pathOf(NmObjects::profileWithUuid(uuid));
}

QString NmOperations::profileSsid(const QString &path)
{
    NMRemoteConnection *connection = profile(path);
    const QByteArray bytes
        = connection ? NmObjects::profileSsid(NM_CONNECTION(connection)) : QByteArray();
    // A profile that is unknown or has no SSID gives an empty string without going through
    // displaySsid.
    return bytes.isEmpty() ? QString() : NetworkManagerSetting::displaySsid(bytes);
}
