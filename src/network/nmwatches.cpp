/*
 * Turns libnm's GObject signals, and one D-Bus signal taken straight from the bus, into
 * std::function callbacks. Each watch is a QObject that holds references on the GLib objects it
 * listens to; its destructor disconnects first and then drops them, so deleting the watch or its
 * owner ends it. The state and active-connection watches call back at once for each signal, while
 * SignalHooks gathers a burst into one later call. The functions at the end look up the object,
 * return null when it is missing, and otherwise build the fitting watch.
 */
#include "nmobjects.h"
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmoperations.h"

#include <QList>
#include <QTimer>

using namespace NmObjects;

namespace {
// Well-known bus name, used as the sender to listen to when the current owner's unique name is not
// known.
const char *const kService = "org.freedesktop.NetworkManager";

// One device's "state-changed" handler; it lets go of the device when deleted.
class DeviceStateWatch : public QObject
{
public:
    // The reference keeps the device object valid even after libnm drops it, so the destructor can
    // still disconnect from it.
    DeviceStateWatch(NMDevice *device, NmOperations::DeviceStateChanged changed, QObject *owner)
        : QObject(owner)
        , m_device(NM_DEVICE(g_object_ref(device)))
        , m_changed(std::move(changed))
    {
        // GLib stores `this` as a bare pointer and does not know when the watch dies, so the
        // handler id is kept for the destructor to disconnect.
        m_handler = g_signal_connect(
            m_device, "state-changed", G_CALLBACK(&DeviceStateWatch::onChanged), this);
    }
    // Holding a reference keeps the object alive but not up to date: after a restart of
    // NetworkManager it may no longer be the one libnm has at that path.
    bool isCurrent() const { return NmObjects::isCurrent(NM_OBJECT(m_device)); }
    ~DeviceStateWatch() override
    {
        // Disconnect before the unref, which may free the device and leave nothing to disconnect
        // from.
        g_signal_handler_disconnect(m_device, m_handler);
        g_object_unref(m_device);
    }

private:
    // GLib needs a plain function, so the watch comes back through `data`. The signal gives the
    // new state before the old one.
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
    // The subscription names no object path, so one covers every active connection and the handler
    // learns which from the signal. GLib delivers in the main context of the subscribing thread,
    // so create the watch on the thread where `changed` should run.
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
        // g_variant_get writes exactly 32 bits for each "u", hence guint32. The type check above
        // makes sure the format fits the message.
        guint32 state = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &state, &reason);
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
        for (const char *signal : { "notify::state", "notify::ip4-config", "notify::ip6-config" })
            m_handlers.append(g_signal_connect(
                m_active, signal, G_CALLBACK(&ActiveConnectionWatch::onActive), this));
        // The notify signals tell only of later changes, so configurations already present must be
        // hooked here.
        hookConfigs();
    }
    ~ActiveConnectionWatch() override
    {
        // The configurations carry their own references, so they can be unhooked even if the
        // active connection has since replaced them.
        unhookConfigs();
        for (gulong handler : std::as_const(m_handlers))
            g_signal_handler_disconnect(m_active, handler);
        g_object_unref(m_active);
    }

private:
    static void onActive(GObject *, GParamSpec *, gpointer data)
    {
        auto *self = static_cast<ActiveConnectionWatch *>(data);
        // Runs for a state change too, which is harmless as hookConfigs starts afresh. Hooking
        // before the callback means the new configuration is already followed when the caller
        // reads its addresses.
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
        // Without this, a state change with the same IPv4 configuration would add a second
        // handler, and one address change would call back twice.
        unhookConfigs();
        for (NMIPConfig *config : { nm_active_connection_get_ip4_config(m_active),
                 nm_active_connection_get_ip6_config(m_active) }) {
            // Either family may be missing for now; when its configuration appears, the notify
            // signal leads back here.
            if (!config)
                continue;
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
        // Emptied so that the next hookConfigs or the destructor does not release the same entries
        // again.
        m_configs.clear();
    }

    NMActiveConnection *m_active;
    std::function<void()> m_changed;
    QList<gulong> m_handlers;
    // Each entry owns one reference on its configuration, together with the handler to disconnect.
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
    // Hooks with `moving` set are dropped by clearMoving and made again by `rehook`; the others
    // last as long as the watch. Each hook takes its own reference, so seven signals on one object
    // hold seven, each released with its entry.
    void hook(gpointer object, const char *signal, bool moving = false)
    {
        g_object_ref(object);
        // Swapped: the handler gets this object first, whatever the signal's arguments.
        const gulong id
            = g_signal_connect_swapped(object, signal, G_CALLBACK(&SignalHooks::onSignal), this);
        (moving ? m_moving : m_fixed).append({ object, id });
    }
    void clearMoving() { clear(m_moving); }
    // Receives the hooks object as an argument, so the function need not capture it. It is not
    // called on assignment: whoever sets it makes the first call.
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
        // With sixty strength signals in a row, the first starts the timer and the other
        // fifty-nine return here, so `m_changed` runs once.
        if (self->m_pending)
            return;
        self->m_pending = true;
        // `self` is also the timer's context: if the watch is deleted before the timer fires, Qt
        // drops the call and the lambda never sees a dead pointer.
        QTimer::singleShot(0, self, [self] {
            // Cleared before the calls below, so a signal raised during them starts another round
            // instead of being lost.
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
} // namespace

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
    // Null while NetworkManager has no owner on the bus; the well-known name then stands in.
    const char *owner_name = nm_client_get_dbus_name_owner(nm);
    return new ActiveStateWatch(bus, owner_name ? owner_name : kService, std::move(changed), owner);
}

QObject *NmOperations::watchActiveConnection(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMActiveConnection *ac = activeConnection(path);
    return ac ? new ActiveConnectionWatch(ac, std::move(changed), owner) : nullptr;
}

QObject *NmOperations::watchDevices(QObject *owner, std::function<void()> changed)
{
    NMClient *nm = client();
    if (!nm)
        return nullptr;
    auto *hooks = new SignalHooks(owner, std::move(changed));
    // The "any-" signals also cover placeholder devices, which the plain ones leave out. The
    // radio's software and hardware switches are followed here as well.
    for (const char *signal :
        { "device-added", "device-removed", "any-device-added", "any-device-removed",
            "notify::" NM_CLIENT_NM_RUNNING, "notify::" NM_CLIENT_WIRELESS_ENABLED,
            "notify::" NM_CLIENT_WIRELESS_HARDWARE_ENABLED })
        hooks->hook(nm, signal);
    return hooks;
}

QObject *NmOperations::watchDeviceConnection(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMDevice *dev = device(path);
    if (!dev)
        return nullptr;
    auto *hooks = new SignalHooks(owner, std::move(changed));
    hooks->hook(dev, "notify::" NM_DEVICE_ACTIVE_CONNECTION);
    return hooks;
}

QObject *NmOperations::watchAccessPoints(
    const QString &path, QObject *owner, std::function<void()> changed)
{
    NMDeviceWifi *dev = wifiDevice(path);
    if (!dev)
        return nullptr;
    auto *hooks = new SignalHooks(owner, std::move(changed));
    for (const char *signal :
        { "notify::" NM_DEVICE_WIFI_LAST_SCAN, "access-point-added", "access-point-removed" })
        hooks->hook(dev, signal);
    // Each access point's strength, hooked again as they come and go.
    hooks->rehook = [dev](SignalHooks *self) {
        // Drops the handlers of the last round first, so that none is doubled and access points
        // that have gone are released. The bare `dev` stays valid because the fixed hooks hold
        // references on it.
        self->clearMoving();
        const GPtrArray *aps = nm_device_wifi_get_access_points(dev);
        for (guint i = 0; aps && i < aps->len; ++i)
            self->hook(aps->pdata[i], "notify::" NM_ACCESS_POINT_STRENGTH, true);
    };
    // The first round is run by hand; otherwise access points already listed would go unfollowed
    // until some other signal came.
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
    // `nm` may be captured bare because the two hooks above keep it alive as long as the watch.
    hooks->rehook = [nm](SignalHooks *self) {
        self->clearMoving();
        const GPtrArray *profiles = nm_client_get_connections(nm);
        for (guint i = 0; profiles && i < profiles->len; ++i)
            self->hook(profiles->pdata[i], "changed", true);
    };
    hooks->rehook(hooks);
    return hooks;
}

bool NmOperations::watchIsCurrent(const QObject *watch)
{
    // The cast gives null for a null `watch` and for the other watch classes, so only an object
    // from watchDeviceState can be current.
    const auto *stateWatch = dynamic_cast<const DeviceStateWatch *>(watch);
    return stateWatch && stateWatch->isCurrent();
}
