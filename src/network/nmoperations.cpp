/*
 * Reads, watches and drives NetworkManager through the one client that NmClient holds. Reads come
 * from libnm's local copy and give an empty or neutral value when the client or the object isn't
 * there. Watches are QObjects parented to the caller's owner; they hold references and handlers on
 * what they watch and give them up when deleted. Changes go out as D-Bus method calls through
 * call(), and the answer reaches the caller's callback later through onCallDone(). The local copy
 * catches up by signals, so right after a call has finished a read may still show the old state.
 */
#include <NetworkManager.h>
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmoperations.h"

#include "networkmanagersetting.h"
#include "nmclient.h"
#include "nmvariant.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

const char *const kService = "org.freedesktop.NetworkManager";
const char *const kManagerPath = "/org/freedesktop/NetworkManager";
const char *const kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
const QString kCallError = QStringLiteral("com.Tavra.Shell.Error.Call");

// Null until the connect has succeeded, so callers check the result each time they ask.
NMClient *client()
{
    return NmClient::instance()->client();
}

// T is one of the empty tag structs below and only names a GType. The returned pointer really
// points at a libnm object, so it must be cast to the matching libnm type before use, as device(),
// wifi() and active() do.
template<typename T>
T *objectAt(const QString &path)
{
    NMClient *nm = client();
    if (!nm || path.isEmpty() || path == NmOperations::noObject)
        return nullptr;
    NMObject *object = nm_client_get_object_by_path(nm, path.toUtf8().constData());
    // A path may name an object of another kind: an access point's path asked for as Device ends
    // here as null, just like an unknown path.
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, T::type()))
        return nullptr;
    return reinterpret_cast<T *>(object);
}

// Type tags for objectAt: libnm's instance types.
struct Device
{
    static GType type() { return NM_TYPE_DEVICE; }
};
struct WifiDevice
{
    static GType type() { return NM_TYPE_DEVICE_WIFI; }
};
struct Active
{
    static GType type() { return NM_TYPE_ACTIVE_CONNECTION; }
};
struct AccessPoint
{
    static GType type() { return NM_TYPE_ACCESS_POINT; }
};

NMDevice *device(const QString &path)
{
    return reinterpret_cast<NMDevice *>(objectAt<Device>(path));
}
NMDeviceWifi *wifi(const QString &path)
{
    return reinterpret_cast<NMDeviceWifi *>(objectAt<WifiDevice>(path));
}
NMActiveConnection *active(const QString &path)
{
    return reinterpret_cast<NMActiveConnection *>(objectAt<Active>(path));
}

// Takes gpointer so that libnm's separate C types pass without a cast at the call; NM_OBJECT casts
// at run time.
QString pathOf(gpointer object)
{
    return object ? QString::fromUtf8(nm_object_get_path(NM_OBJECT(object))) : QString();
}

// One method call under way: the caller's callback and the object it belongs to.
struct PendingCall
{
    // Clears itself when the caller's object is destroyed. The D-Bus call isn't cancelled then,
    // but its answer is dropped.
    QPointer<QObject> context;
    std::function<void(GVariant *reply, const QString &errorName, const QString &message)> done;
};

void onCallDone(GObject *source, GAsyncResult *result, gpointer data)
{
    // Takes back the PendingCall that call() gave to GLib, so it is freed on every way out, also
    // when the context has gone.
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall *>(data));
    GError *error = nullptr;
    // Finished even when nobody waits for the answer any more, because this hands over the reply
    // or the error that is freed at the end.
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (pending->context) {
        // The reply is only lent to the callback: it is released right after, so whatever is to be
        // kept must be copied or referenced there.
        if (reply) {
            pending->done(reply, {}, {});
        } else {
            QString name = kCallError;
            // An error sent by the other side keeps its D-Bus name, so callers can tell causes
            // apart. One raised locally, such as a timeout, has no remote name and stays
            // kCallError. Stripping takes off the prefix with the name that GLib puts before the
            // message text.
            if (gchar *remote = g_dbus_error_get_remote_error(error)) {
                name = QString::fromUtf8(remote);
                g_free(remote);
                g_dbus_error_strip_remote_error(error);
            }
            pending->done(nullptr, name, QString::fromUtf8(error ? error->message : ""));
        }
    }
    if (reply)
        g_variant_unref(reply);
    g_clear_error(&error);
}

// Sends one method call to NetworkManager on the client's own bus connection. `parameters` is
// floating and always consumed.
void call(const char *path, const char *interface, const char *method, GVariant *parameters,
    const GVariantType *replyType, QObject *context,
    std::function<void(GVariant *, const QString &, const QString &)> done)
{
    // Two failures are caught before anything is sent. A missing client gives unavailableError
    // whatever the path; with a bus, a malformed path gives kCallError, so an empty profile path
    // ends as "no such object: " with nothing after it.
    NMClient *nm = client();
    GDBusConnection *bus = nm ? nm_client_get_dbus_connection(nm) : nullptr;
    if (!bus || !g_variant_is_object_path(path)) {
        // GLib never got these parameters, so they are sunk and released here; on the other way
        // g_dbus_connection_call consumes them.
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        const QString name = bus ? kCallError : NmOperations::unavailableError;
        const QString message = bus ? QStringLiteral("no such object: ") + QString::fromUtf8(path)
                                    : QStringLiteral("NetworkManager is not available");
        // Answer later, never from inside the call.
        QTimer::singleShot(
            0, context, [done = std::move(done), name, message] { done(nullptr, name, message); });
        return;
    }
    // Belongs to the running call from here on, and onCallDone() deletes it. GLib delivers the
    // result from its main loop, so `done` isn't entered before this function returns.
    auto *pending = new PendingCall { context, std::move(done) };
    // Runs with GLib's default timeout (-1) and no cancellable. A non-null replyType makes GLib
    // turn an answer of another shape into an error, which is why the callbacks can unpack a reply
    // without checking its type.
    g_dbus_connection_call(bus, kService, path, interface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &onCallDone, pending);
}

// One device's "state-changed" handler; it lets go of the device when deleted.
class DeviceStateWatch : public QObject
{
public:
    // Holds its own reference, so m_device stays valid after libnm drops the device and
    // isCurrent() can still be asked.
    DeviceStateWatch(NMDevice *device, NmOperations::DeviceStateChanged changed, QObject *owner)
        : QObject(owner)
        , m_device(NM_DEVICE(g_object_ref(device)))
        , m_changed(std::move(changed))
    {
        m_handler = g_signal_connect(
            m_device, "state-changed", G_CALLBACK(&DeviceStateWatch::onChanged), this);
    }
    bool isCurrent() const
    {
        // A device dropped from libnm's cache keeps its path but loses its client.
        NMClient *nm = client();
        if (!nm || !nm_object_get_client(NM_OBJECT(m_device)))
            return false;
        // After a restart a new device object can sit at the same path. The pointers then differ,
        // and this watch, still tied to the old object, counts as not current.
        const char *path = nm_object_get_path(NM_OBJECT(m_device));
        return path
            && nm_client_get_object_by_path(nm, path) == reinterpret_cast<NMObject *>(m_device);
    }
    ~DeviceStateWatch() override
    {
        // Disconnect before the release: others may hold the device too, and it could then still
        // signal into this deleted object.
        g_signal_handler_disconnect(m_device, m_handler);
        g_object_unref(m_device);
    }

private:
    static void onChanged(NMDevice *, guint newState, guint oldState, guint reason, gpointer data)
    {
        static_cast<DeviceStateWatch *>(data)->m_changed(newState, oldState, reason);
    }

    NMDevice *m_device;
    NmOperations::DeviceStateChanged m_changed;
    gulong m_handler = 0;
};

// Every active connection's "StateChanged", straight from the bus connection libnm uses.
class ActiveStateWatch : public QObject
{
public:
    // The null object path in the subscription matches every active connection of the sender, also
    // those made after this watch; onSignal() passes the path on so that the caller can tell them
    // apart.
    ActiveStateWatch(GDBusConnection *bus, const char *sender,
        NmOperations::ActiveStateChanged changed, QObject *owner)
        : QObject(owner)
        , m_bus(G_DBUS_CONNECTION(g_object_ref(bus)))
        , m_changed(std::move(changed))
    {
        // GLib checks the subscription before each call, so none runs after the destructor.
        m_subscription = g_dbus_connection_signal_subscribe(m_bus, sender,
            NM_DBUS_INTERFACE_ACTIVE_CONNECTION, "StateChanged", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &ActiveStateWatch::onSignal, this, nullptr);
    }
    ~ActiveStateWatch() override
    {
        // The reference taken in the constructor keeps the bus connection alive for this, even if
        // the client has let go of it.
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        g_object_unref(m_bus);
    }

private:
    static void onSignal(GDBusConnection *, const gchar *, const gchar *path, const gchar *,
        const gchar *, GVariant *parameters, gpointer data)
    {
        // A message of another shape is not NetworkManager's: dropped.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 state = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &state, &reason);
        // The path is that of the active connection that sent the signal; a state of 2 in the body
        // reaches the callback as NmActiveState::Activated.
        static_cast<ActiveStateWatch *>(data)->m_changed(QString::fromUtf8(path), state, reason);
    }

    GDBusConnection *m_bus;
    NmOperations::ActiveStateChanged m_changed;
    guint m_subscription = 0;
};

// One active connection's state and addresses, as libnm's copy changes them.
class ActiveConnectionWatch : public QObject
{
public:
    ActiveConnectionWatch(NMActiveConnection *active, std::function<void()> changed, QObject *owner)
        : QObject(owner)
        , m_active(NM_ACTIVE_CONNECTION(g_object_ref(active)))
        , m_changed(std::move(changed))
    {
        // A configuration may still be null while connecting and be filled in later, so both
        // properties are watched as well as the state.
        for (const char *signal : { "notify::state", "notify::ip4-config", "notify::ip6-config" })
            m_handlers.append(g_signal_connect(
                m_active, signal, G_CALLBACK(&ActiveConnectionWatch::onActive), this));
        hookConfigs();
    }
    ~ActiveConnectionWatch() override
    {
        unhookConfigs();
        for (gulong handler : std::as_const(m_handlers))
            g_signal_handler_disconnect(m_active, handler);
        g_object_unref(m_active);
    }

private:
    static void onActive(GObject *, GParamSpec *, gpointer data)
    {
        auto *self = static_cast<ActiveConnectionWatch *>(data);
        // Hook first, then tell: a configuration that has just arrived is watched before the
        // caller reads its addresses, so a later change to them isn't missed.
        self->hookConfigs();
        self->m_changed();
    }
    static void onAddresses(GObject *, GParamSpec *, gpointer data)
    {
        static_cast<ActiveConnectionWatch *>(data)->m_changed();
    }
    // A configuration object is replaced, not changed, when NetworkManager renews it.
    void hookConfigs()
    {
        // Starts from an empty list, so running on every notify never doubles a handler. A
        // configuration that stayed the same is simply let go and hooked again.
        unhookConfigs();
        for (NMIPConfig *config : { nm_active_connection_get_ip4_config(m_active),
                 nm_active_connection_get_ip6_config(m_active) }) {
            if (!config)
                continue;
            // Needs a reference of its own: libnm lets go of the old configuration when a new one
            // replaces it, yet unhookConfigs() must still disconnect from the old one.
            g_object_ref(config);
            m_configs.append({ config,
                g_signal_connect(config, "notify::addresses",
                    G_CALLBACK(&ActiveConnectionWatch::onAddresses), this) });
        }
    }
    void unhookConfigs()
    {
        for (const auto &[config, handler] : std::as_const(m_configs)) {
            g_signal_handler_disconnect(config, handler);
            g_object_unref(config);
        }
        // Emptied so that the next hookConfigs() or the destructor doesn't disconnect the same
        // handlers twice.
        m_configs.clear();
    }

    NMActiveConnection *m_active;
    std::function<void()> m_changed;
    QList<gulong> m_handlers;
    QList<std::pair<NMIPConfig *, gulong>> m_configs;
};

// GObject signal handlers whose signals all mean "read the copy again": one call per turn of the
// event loop however many fire (a scan moves sixty strengths at once). `rehook` (optional) runs
// first on each batch, for handlers on objects that come and go.
class SignalHooks : public QObject
{
public:
    SignalHooks(QObject *owner, std::function<void()> changed)
        : QObject(owner)
        , m_changed(std::move(changed))
    { }
    ~SignalHooks() override
    {
        clear(m_fixed);
        clear(m_moving);
    }
    // `moving` picks the list: fixed hooks last as long as this object, moving ones go with
    // clearMoving() and are made anew by rehook. The reference keeps the hooked object valid for
    // its later disconnect, even if libnm has dropped it.
    void hook(gpointer object, const char *signal, bool moving = false)
    {
        g_object_ref(object);
        // Swapped: the handler gets this object first, whatever the signal's arguments.
        const gulong id
            = g_signal_connect_swapped(object, signal, G_CALLBACK(&SignalHooks::onSignal), this);
        (moving ? m_moving : m_fixed).append({ object, id });
    }
    void clearMoving() { clear(m_moving); }
    std::function<void(SignalHooks *)> rehook;

private:
    using Hooks = QList<std::pair<gpointer, gulong>>;
    static void clear(Hooks &hooks)
    {
        for (const auto &[object, id] : std::as_const(hooks)) {
            g_signal_handler_disconnect(object, id);
            g_object_unref(object);
        }
        hooks.clear();
    }
    static void onSignal(gpointer data)
    {
        auto *self = static_cast<SignalHooks *>(data);
        // Further signals before the batch runs need no work: the queued batch will read the state
        // they leave behind.
        if (self->m_pending)
            return;
        self->m_pending = true;
        // Tied to self, so deleting the watch also drops a batch still in the queue.
        QTimer::singleShot(0, self, [self] {
            // Reset first, so that a signal fired while rehook or the callback runs queues a new
            // batch and isn't lost. Rehooking comes before the callback so that a new object is
            // already watched when the caller reads it.
            self->m_pending = false;
            if (self->rehook)
                self->rehook(self);
            self->m_changed();
        });
    }

    std::function<void()> m_changed;
    Hooks m_fixed;
    Hooks m_moving;
    bool m_pending = false;
};

template<typename T>
CallResult<T> failure(const QString &name, const QString &message)
{
    return { std::nullopt, name, message };
}

} // namespace

bool NmOperations::wirelessEnabled()
{
    // Without a client this says enabled, while running() says false. A caller that must tell
    // "switched on" from "not known yet" has to look at the client's readiness too.
    NMClient *nm = client();
    return !nm || nm_client_wireless_get_enabled(nm);
}

bool NmOperations::running()
{
    NMClient *nm = client();
    return nm && nm_client_get_nm_running(nm);
}

// Takes the first Wi-Fi device in libnm's order; with two adapters the second isn't returned while
// the first is listed.
QString NmOperations::wirelessDevice()
{
    NMClient *nm = client();
    if (!nm)
        return {};
    const GPtrArray *devices = nm_client_get_all_devices(nm);
    for (guint i = 0; devices && i < devices->len; ++i) {
        if (NM_IS_DEVICE_WIFI(devices->pdata[i]))
            return pathOf(devices->pdata[i]);
    }
    return {};
}

// 0 is NmDeviceState::Unknown, so a missing device reads like one in an unknown state.
// deviceStateReason() does the same with 0 as NmReason::None.
uint NmOperations::deviceState(const QString &path)
{
    NMDevice *dev = device(path);
    return dev ? uint(nm_device_get_state(dev)) : 0u;
}

uint NmOperations::deviceStateReason(const QString &path)
{
    NMDevice *dev = device(path);
    return dev ? uint(nm_device_get_state_reason(dev)) : 0u;
}

// Null means there was no such device to watch, so the caller has to ask again once it is there.
// Otherwise the watch belongs to `owner`, and deleting it sooner ends the callbacks.
QObject *NmOperations::watchDeviceState(
    const QString &path, QObject *owner, DeviceStateChanged changed)
{
    NMDevice *dev = device(path);
    return dev ? new DeviceStateWatch(dev, std::move(changed), owner) : nullptr;
}

QObject *NmOperations::watchActiveConnections(QObject *owner, ActiveStateChanged changed)
{
    NMClient *nm = client();
    GDBusConnection *bus = nm ? nm_client_get_dbus_connection(nm) : nullptr;
    if (!bus)
        return nullptr;
    // With the unique bus name, only signals of the NetworkManager running now match; a restarted
    // one gets another unique name and needs a new watch. When no owner is known, the well-known
    // name is used and GLib follows whoever owns it.
    const char *owner_name = nm_client_get_dbus_name_owner(nm);
    return new ActiveStateWatch(bus, owner_name ? owner_name : kService, std::move(changed), owner);
}

// Unlike watchActiveConnections(), this covers one connection and its addresses too, but hands
// over no values: the callback reads them again, for instance with activeConnectionState() and
// activeConnectionAddress().
QObject *NmOperations::watchActiveConnection(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMActiveConnection *ac = active(path);
    return ac ? new ActiveConnectionWatch(ac, std::move(changed), owner) : nullptr;
}

QObject *NmOperations::watchDevices(QObject *owner, std::function<void()> changed)
{
    NMClient *nm = client();
    if (!nm)
        return nullptr;
    // Both the plain and the "any-" signals are hooked because wirelessDevice() searches the list
    // of all devices. A device that fires both still causes one callback, as SignalHooks batches
    // them.
    auto *hooks = new SignalHooks(owner, std::move(changed));
    for (const char *signal :
        { "device-added", "device-removed", "any-device-added", "any-device-removed",
            "notify::" NM_CLIENT_NM_RUNNING, "notify::" NM_CLIENT_WIRELESS_ENABLED })
        hooks->hook(nm, signal);
    return hooks;
}

QObject *NmOperations::watchDeviceConnection(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMDevice *dev = device(path);
    if (!dev)
        return nullptr;
    // Tells only that the device has moved to another active connection or to none. The progress
    // of that connection needs watchActiveConnection().
    auto *hooks = new SignalHooks(owner, std::move(changed));
    hooks->hook(dev, "notify::" NM_DEVICE_ACTIVE_CONNECTION);
    return hooks;
}

QObject *NmOperations::watchAccessPoints(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMDeviceWifi *dev = wifi(path);
    if (!dev)
        return nullptr;
    auto *hooks = new SignalHooks(owner, std::move(changed));
    for (const char *signal :
        { "notify::" NM_DEVICE_WIFI_LAST_SCAN, "access-point-added", "access-point-removed" })
        hooks->hook(dev, signal);
    // Each access point's strength, hooked again as they come and go.
    hooks->rehook = [dev](SignalHooks *self) {
        // `dev` is captured without a reference of its own; the fixed hooks made on it above hold
        // one for as long as this can run.
        self->clearMoving();
        const GPtrArray *aps = nm_device_wifi_get_access_points(dev);
        for (guint i = 0; aps && i < aps->len; ++i)
            self->hook(aps->pdata[i], "notify::" NM_ACCESS_POINT_STRENGTH, true);
    };
    // Run once by hand, because no signal will announce the access points that are already there.
    hooks->rehook(hooks);
    return hooks;
}

QObject *NmOperations::watchProfiles(QObject *owner, std::function<void()> changed)
{
    NMClient *nm = client();
    if (!nm)
        return nullptr;
    auto *hooks = new SignalHooks(owner, std::move(changed));
    hooks->hook(nm, "connection-added");
    hooks->hook(nm, "connection-removed");
    // As in watchAccessPoints(), the hooks on each profile are rebuilt in every batch, so added
    // profiles are picked up and removed ones released. `nm` stays valid through the references
    // the two fixed hooks took.
    hooks->rehook = [nm](SignalHooks *self) {
        self->clearMoving();
        const GPtrArray *profiles = nm_client_get_connections(nm);
        for (guint i = 0; profiles && i < profiles->len; ++i)
            self->hook(profiles->pdata[i], "changed", true);
    };
    hooks->rehook(hooks);
    return hooks;
}

std::optional<NmSettingsDict> NmOperations::localSettings(const QString &profile)
{
    NMClient *nm = client();
    NMRemoteConnection *connection = nm && !profile.isEmpty()
        ? nm_client_get_connection_by_path(nm, profile.toUtf8().constData())
        : nullptr;
    if (!connection)
        return std::nullopt;
    // Serialises libnm's copy without a bus call and without secrets; getSettings() is the one
    // that asks NetworkManager itself.
    GVariant *settings
        = nm_connection_to_dbus(NM_CONNECTION(connection), NM_CONNECTION_SERIALIZE_WITH_NON_SECRET);
    if (!settings)
        return std::nullopt;
    // The new variant is floating; sinking it makes the reference ours, so the unref below gives
    // back exactly what was taken.
    g_variant_ref_sink(settings);
    std::optional<NmSettingsDict> dict = NmVariant::toSettings(settings);
    g_variant_unref(settings);
    return dict;
}

QString NmOperations::profileUuid(const QString &profile)
{
    NMClient *nm = client();
    NMRemoteConnection *connection = nm && !profile.isEmpty()
        ? nm_client_get_connection_by_path(nm, profile.toUtf8().constData())
        : nullptr;
    const char *uuid = connection ? nm_connection_get_uuid(NM_CONNECTION(connection)) : nullptr;
    return uuid ? QString::fromUtf8(uuid) : QString();
}

QString NmOperations::profileWithUuid(const QString &uuid)
{
    NMClient *nm = client();
    NMRemoteConnection *connection = nm && !uuid.isEmpty()
        ? nm_client_get_connection_by_uuid(nm, uuid.toUtf8().constData())
        : nullptr;
    return connection ? pathOf(connection) : QString();
}

QString NmOperations::profileSsid(const QString &profile)
{
    NMClient *nm = client();
    if (!nm || profile.isEmpty())
        return {};
    NMRemoteConnection *connection
        = nm_client_get_connection_by_path(nm, profile.toUtf8().constData());
    NMSettingWireless *wireless
        = connection ? nm_connection_get_setting_wireless(NM_CONNECTION(connection)) : nullptr;
    GBytes *bytes = wireless ? nm_setting_wireless_get_ssid(wireless) : nullptr;
    if (!bytes)
        return {};
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    // Uses the same displaySsid() conversion as wifiProfilesWithSsid(), so the text returned here
    // can be used there to find the profile again.
    return NetworkManagerSetting::displaySsid(QByteArray(data, qsizetype(size)));
}

bool NmOperations::watchIsCurrent(const QObject *watch)
{
    // Only a DeviceStateWatch can be current: null and the other kinds of watch fail the cast and
    // give false.
    const auto *stateWatch = dynamic_cast<const DeviceStateWatch *>(watch);
    return stateWatch && stateWatch->isCurrent();
}

// Empty both for an unknown device and for one without an active connection, since pathOf()
// accepts null.
QString NmOperations::deviceActiveConnection(const QString &path)
{
    NMDevice *dev = device(path);
    return dev ? pathOf(nm_device_get_active_connection(dev)) : QString();
}

uint NmOperations::activeConnectionState(const QString &path)
{
    NMActiveConnection *ac = active(path);
    return ac ? uint(nm_active_connection_get_state(ac)) : 0u;
}

QString NmOperations::activeConnectionProfile(const QString &path)
{
    NMActiveConnection *ac = active(path);
    return ac ? pathOf(nm_active_connection_get_connection(ac)) : QString();
}

namespace {
// Gives the bare address without its prefix length. When there are several, only the first in
// libnm's order is used.
QString firstAddress(NMIPConfig *config)
{
    const GPtrArray *addresses = config ? nm_ip_config_get_addresses(config) : nullptr;
    if (!addresses || addresses->len == 0)
        return {};
    return QString::fromUtf8(
        nm_ip_address_get_address(static_cast<NMIPAddress *>(addresses->pdata[0])));
}
} // namespace

QString NmOperations::activeConnectionAddress(const QString &path)
{
    // A missing connection goes on as a null configuration, so no connection, no configuration and
    // no address all end in the same empty string.
    NMActiveConnection *ac = active(path);
    return firstAddress(ac ? nm_active_connection_get_ip4_config(ac) : nullptr);
}

QString NmOperations::activeConnectionAddress6(const QString &path)
{
    NMActiveConnection *ac = active(path);
    return firstAddress(ac ? nm_active_connection_get_ip6_config(ac) : nullptr);
}

QStringList NmOperations::accessPoints(const QString &path)
{
    NMDeviceWifi *dev = wifi(path);
    const GPtrArray *aps = dev ? nm_device_wifi_get_access_points(dev) : nullptr;
    QStringList result;
    for (guint i = 0; aps && i < aps->len; ++i)
        result.append(pathOf(aps->pdata[i]));
    return result;
}

QString NmOperations::activeAccessPoint(const QString &path)
{
    NMDeviceWifi *dev = wifi(path);
    return dev ? pathOf(nm_device_wifi_get_active_access_point(dev)) : QString();
}

qint64 NmOperations::lastScan(const QString &path)
{
    NMDeviceWifi *dev = wifi(path);
    // -1 is also what libnm gives for a device that has never scanned, so an unknown device reads
    // the same as that.
    return dev ? qint64(nm_device_wifi_get_last_scan(dev)) : -1;
}

NmAccessPointInfo NmOperations::accessPoint(const QString &path)
{
    auto *ap = reinterpret_cast<NMAccessPoint *>(objectAt<AccessPoint>(path));
    NmAccessPointInfo info;
    if (!ap)
        return info;
    // Set only once the object is there, so callers can tell a vanished access point from one that
    // announces no SSID, whose `ssid` is left as constructed.
    info.found = true;
    if (GBytes *ssid = nm_access_point_get_ssid(ap)) {
        gsize size = 0;
        const auto *data = static_cast<const char *>(g_bytes_get_data(ssid, &size));
        info.ssid = QByteArray(data, qsizetype(size));
    }
    info.strength = nm_access_point_get_strength(ap);
    // The three masks are passed on without judging them, in the bits of NmApFlags: an access
    // point offering both PSK and SAE has 0x100 | 0x400 = 0x500 among its rsnFlags.
    info.flags = uint(nm_access_point_get_flags(ap));
    info.wpaFlags = uint(nm_access_point_get_wpa_flags(ap));
    info.rsnFlags = uint(nm_access_point_get_rsn_flags(ap));
    return info;
}

// Lists profiles of every kind, wired ones too; wifiProfilesWithSsid() is the one that narrows
// them down.
QStringList NmOperations::connections()
{
    NMClient *nm = client();
    const GPtrArray *profiles = nm ? nm_client_get_connections(nm) : nullptr;
    QStringList result;
    for (guint i = 0; profiles && i < profiles->len; ++i)
        result.append(pathOf(profiles->pdata[i]));
    return result;
}

QStringList NmOperations::wifiProfilesWithSsid(const QString &ssid)
{
    NMClient *nm = client();
    const GPtrArray *profiles = nm ? nm_client_get_connections(nm) : nullptr;
    QStringList result;
    for (guint i = 0; profiles && i < profiles->len; ++i) {
        auto *profile = NM_CONNECTION(profiles->pdata[i]);
        // Profiles of other kinds have no wireless section and are skipped below, so they don't
        // match even when `ssid` is empty.
        NMSettingWireless *wireless = nm_connection_get_setting_wireless(profile);
        GBytes *bytes = wireless ? nm_setting_wireless_get_ssid(wireless) : nullptr;
        if (!bytes)
            continue;
        gsize size = 0;
        const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
        // Several profiles may share an SSID, so the search goes on after a match. pathOf() can
        // take this NMConnection because the client's list holds remote connections, which are
        // NMObjects as well.
        if (NetworkManagerSetting::displaySsid(QByteArray(data, qsizetype(size))) == ssid)
            result.append(pathOf(profile));
    }
    return result;
}

void NmOperations::requestScan(const QString &device, QObject *context, ResultCallback<bool> done)
{
    // The null fills a{sv} with an empty dictionary, meaning no scan options. Success means the
    // request was accepted; the outcome shows later in lastScan() and through watchAccessPoints().
    call(device.toUtf8().constData(), NM_DBUS_INTERFACE_DEVICE_WIRELESS, "RequestScan",
        g_variant_new("(a{sv})", nullptr), nullptr, context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            done(reply ? CallResult<bool> { true, {}, {} } : failure<bool>(name, message));
        });
}

void NmOperations::getSettings(
    const QString &profile, QObject *context, ResultCallback<NmSettingsDict> done)
{
    call(profile.toUtf8().constData(), NM_DBUS_INTERFACE_SETTINGS_CONNECTION, "GetSettings",
        nullptr, G_VARIANT_TYPE("(a{sa{sv}})"), context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            if (!reply) {
                done(failure<NmSettingsDict>(name, message));
                return;
            }
            GVariant *settings = g_variant_get_child_value(reply, 0);
            std::optional<NmSettingsDict> dict = NmVariant::toSettings(settings);
            g_variant_unref(settings);
            // A reply that toSettings() can't convert arrives with no value and an empty error
            // name, so callers must check the value, not the name.
            done({ dict, {}, {} });
        });
}

void NmOperations::addConnection(
    const NmSettingsDict &settings, QObject *context, ResultCallback<QString> done)
{
    // "@" takes the ready-made variant as it is. g_variant_new sinks it into the tuple, so
    // releasing the tuple releases the settings too.
    call(kSettingsPath, NM_DBUS_INTERFACE_SETTINGS, "AddConnection",
        g_variant_new("(@a{sa{sv}})", NmVariant::fromSettings(settings)), G_VARIANT_TYPE("(o)"),
        context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            if (!reply) {
                done(failure<QString>(name, message));
                return;
            }
            const gchar *path = nullptr;
            // "&o" borrows the text from the reply, which onCallDone() frees after this callback;
            // fromUtf8 copies it in time.
            g_variant_get(reply, "(&o)", &path);
            done({ QString::fromUtf8(path), {}, {} });
        });
}

void NmOperations::activateConnection(const QString &profile, const QString &device,
    const QString &accessPoint, QObject *context, ResultCallback<QString> done)
{
    // An argument that is no object path goes as "/" (none): never an invalid message.
    const auto path = [](const QString &p) {
        const QByteArray bytes = p.toUtf8();
        return g_variant_is_object_path(bytes.constData()) ? bytes : QByteArray("/");
    };
    // The byte arrays from path() are temporaries that live until g_variant_new has copied their
    // text. An empty accessPoint is thus sent as "/".
    call(kManagerPath, NM_DBUS_INTERFACE, "ActivateConnection",
        g_variant_new("(ooo)", path(profile).constData(), path(device).constData(),
            path(accessPoint).constData()),
        G_VARIANT_TYPE("(o)"), context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            if (!reply) {
                done(failure<QString>(name, message));
                return;
            }
            const gchar *active = nullptr;
            g_variant_get(reply, "(&o)", &active);
            // This path arrives while the activation is still under way. How it ends shows in
            // later states, such as 1 (Activating) going to 2 (Activated), through the watches on
            // active connections.
            done({ QString::fromUtf8(active), {}, {} });
        });
}

void NmOperations::deleteConnection(
    const QString &profile, QObject *context, ResultCallback<bool> done)
{
    // An empty profile path never reaches the bus, as call() answers it with kCallError. A
    // successful reply is an empty tuple but still a non-null variant, hence the plain test on
    // `reply`.
    call(profile.toUtf8().constData(), NM_DBUS_INTERFACE_SETTINGS_CONNECTION, "Delete", nullptr,
        nullptr, context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            done(reply ? CallResult<bool> { true, {}, {} } : failure<bool>(name, message));
        });
}

void NmOperations::disconnectDevice(
    const QString &device, QObject *context, ResultCallback<bool> done)
{
    // Goes to the device and not to its active connection, so the caller needn't know which
    // connection is up.
    call(device.toUtf8().constData(), NM_DBUS_INTERFACE_DEVICE, "Disconnect", nullptr, nullptr,
        context,
        [done = std::move(done)](GVariant *reply, const QString &name, const QString &message) {
            done(reply ? CallResult<bool> { true, {}, {} } : failure<bool>(name, message));
        });
}
