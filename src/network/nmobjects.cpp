/*
 * Turns NetworkManager object paths into pointers of libnm's types, and objects back into paths
 * and bytes. Path lookups read the shared client's local copy, so they send no bus call and give
 * null while there is no client. The pointers are borrowed: libnm may drop an object once the
 * event loop runs again, so whoever keeps one takes a reference and asks isCurrent() before
 * relying on it.
 */
#include "nmobjects.h"

#include "nmclient.h"
#include "nmoperations.h"

namespace {
NMObject *objectAt(const QString &path, GType type)
{
    NMClient *nm = NmObjects::client();
    if (!nm || path.isEmpty() || path == NmOperations::noObject)
        return nullptr;
    NMObject *object = nm_client_get_object_by_path(nm, path.toUtf8().constData());
    // The type check is what makes the callers' reinterpret_cast valid: a wired device's path
    // asked for as NM_TYPE_DEVICE_WIFI gives null here, not a wrongly typed pointer.
    return object && G_TYPE_CHECK_INSTANCE_TYPE(object, type) ? object : nullptr;
}
} // namespace

NMClient *NmObjects::client()
{
    return NmClient::instance()->client();
}

NMDevice *NmObjects::device(const QString &path)
{
    return reinterpret_cast<NMDevice *>(objectAt(path, NM_TYPE_DEVICE));
}

NMDeviceWifi *NmObjects::wifiDevice(const QString &path)
{
    return reinterpret_cast<NMDeviceWifi *>(objectAt(path, NM_TYPE_DEVICE_WIFI));
}

NMActiveConnection *NmObjects::activeConnection(const QString &path)
{
    return reinterpret_cast<NMActiveConnection *>(objectAt(path, NM_TYPE_ACTIVE_CONNECTION));
}

NMAccessPoint *NmObjects::accessPoint(const QString &path)
{
    return reinterpret_cast<NMAccessPoint *>(objectAt(path, NM_TYPE_ACCESS_POINT));
}

NMRemoteConnection *NmObjects::profile(const QString &path)
{
    NMClient *nm = client();
    return nm && !path.isEmpty() ? nm_client_get_connection_by_path(nm, path.toUtf8().constData())
                                 : nullptr;
}

NMRemoteConnection *NmObjects::profileWithUuid(const QString &uuid)
{
    NMClient *nm = client();
    return nm && !uuid.isEmpty() ? nm_client_get_connection_by_uuid(nm, uuid.toUtf8().constData())
                                 : nullptr;
}

NMDeviceWifi *NmObjects::firstWifiDevice()
{
    NMClient *nm = client();
    const GPtrArray *devices = nm ? nm_client_get_all_devices(nm) : nullptr;
    for (guint i = 0; devices && i < devices->len; ++i) {
        if (NM_IS_DEVICE_WIFI(devices->pdata[i]))
            return NM_DEVICE_WIFI(devices->pdata[i]);
    }
    return nullptr;
}

QString NmObjects::pathOf(gpointer object)
{
    return object ? QString::fromUtf8(nm_object_get_path(NM_OBJECT(object))) : QString();
}

bool NmObjects::isCurrent(NMObject *object)
{
    NMClient *nm = client();
    if (!nm || !object || !nm_object_get_client(object))
        return false;
    const char *path = nm_object_get_path(object);
    // The path alone can't tell, since a new object may sit at the old path; only the same pointer
    // counts as current.
    return path && nm_client_get_object_by_path(nm, path) == object;
}

QByteArray NmObjects::bytes(GBytes *bytes)
{
    if (!bytes)
        return {};
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    // Copies the data, so the result outlives the GBytes; passing the length keeps zero bytes
    // inside an SSID.
    return QByteArray(data, qsizetype(size));
}

QByteArray NmObjects::profileSsid(NMConnection *profile)
{
    NMSettingWireless *wireless = profile ? nm_connection_get_setting_wireless(profile) : nullptr;
    return bytes(wireless ? nm_setting_wireless_get_ssid(wireless) : nullptr);
}
