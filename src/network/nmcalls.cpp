#include "nmobjects.h"
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmoperations.h"

#include "nmvariant.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

const char *const kService = "org.freedesktop.NetworkManager";
const char *const kManagerPath = "/org/freedesktop/NetworkManager";
const char *const kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
const QString kCallError = QStringLiteral("com.Tavra.Shell.Error.Call");

// What one answered call hands on: the reply (null on an error), or the error's name and message.
using Answered
    = std::function<void(GVariant *reply, const QString &errorName, const QString &message)>;

// One method call under way: the caller's callback and the object it belongs to.
struct PendingCall
{
    QPointer<QObject> context;
    Answered done;
};

void onCallDone(GObject *source, GAsyncResult *result, gpointer data)
{
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall *>(data));
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (pending->context) {
        if (reply) {
            pending->done(reply, {}, {});
        } else {
            QString name = kCallError;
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
    const GVariantType *replyType, QObject *context, Answered done)
{
    NMClient *nm = NmObjects::client();
    GDBusConnection *bus = nm ? nm_client_get_dbus_connection(nm) : nullptr;
    if (!bus || !g_variant_is_object_path(path)) {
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
    auto *pending = new PendingCall { context, std::move(done) };
    g_dbus_connection_call(bus, kService, path, interface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &onCallDone, pending);
}

// The one reply helper: an error goes to `done` as it came, a reply through `read` (which
// returns the value, or nothing when the reply cannot be read).
template<typename T, typename Read>
Answered reply(ResultCallback<T> done, Read read)
{
    return [done = std::move(done), read = std::move(read)](
               GVariant *reply, const QString &name, const QString &message) {
        if (!reply) {
            done(CallResult<T>::failure(name, message));
            return;
        }
        done({ read(reply), {}, {} });
    };
}

// A method that answers nothing: its success is the value true.
Answered noValue(ResultCallback<bool> done)
{
    return reply<bool>(std::move(done), [](GVariant *) { return std::optional<bool>(true); });
}

// A method that answers one object path.
Answered objectPath(ResultCallback<QString> done)
{
    return reply<QString>(std::move(done), [](GVariant *reply) {
        const gchar *path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        return std::optional<QString>(QString::fromUtf8(path));
    });
}

} // namespace

void NmOperations::requestScan(const QString &device, QObject *context, ResultCallback<bool> done)
{
    call(device.toUtf8().constData(), NM_DBUS_INTERFACE_DEVICE_WIRELESS, "RequestScan",
        g_variant_new("(a{sv})", nullptr), nullptr, context, noValue(std::move(done)));
}

void NmOperations::getSettings(
    const QString &profile, QObject *context, ResultCallback<NmSettingsDict> done)
{
    call(profile.toUtf8().constData(), NM_DBUS_INTERFACE_SETTINGS_CONNECTION, "GetSettings",
        nullptr, G_VARIANT_TYPE("(a{sa{sv}})"), context,
        reply<NmSettingsDict>(std::move(done), [](GVariant *reply) {
            GVariant *settings = g_variant_get_child_value(reply, 0);
            std::optional<NmSettingsDict> dict = NmVariant::toSettings(settings);
            g_variant_unref(settings);
            return dict;
        }));
}

void NmOperations::addConnection(
    const NmSettingsDict &settings, QObject *context, ResultCallback<QString> done)
{
    call(kSettingsPath, NM_DBUS_INTERFACE_SETTINGS, "AddConnection",
        g_variant_new("(@a{sa{sv}})", NmVariant::fromSettings(settings)), G_VARIANT_TYPE("(o)"),
        context, objectPath(std::move(done)));
}

void NmOperations::activateConnection(const QString &profile, const QString &device,
    const QString &accessPoint, QObject *context, ResultCallback<QString> done)
{
    // An argument that is no object path goes as "/" (none): never an invalid message.
    const auto path = [](const QString &p) {
        const QByteArray bytes = p.toUtf8();
        return g_variant_is_object_path(bytes.constData()) ? bytes : QByteArray("/");
    };
    call(kManagerPath, NM_DBUS_INTERFACE, "ActivateConnection",
        g_variant_new("(ooo)", path(profile).constData(), path(device).constData(),
            path(accessPoint).constData()),
        G_VARIANT_TYPE("(o)"), context, objectPath(std::move(done)));
}

void NmOperations::deleteConnection(
    const QString &profile, QObject *context, ResultCallback<bool> done)
{
    call(profile.toUtf8().constData(), NM_DBUS_INTERFACE_SETTINGS_CONNECTION, "Delete", nullptr,
        nullptr, context, noValue(std::move(done)));
}

void NmOperations::setWirelessEnabled(bool enabled, QObject *context, ResultCallback<bool> done)
{
    call(kManagerPath, "org.freedesktop.DBus.Properties", "Set",
        g_variant_new(
            "(ssv)", NM_DBUS_INTERFACE, "WirelessEnabled", g_variant_new_boolean(enabled)),
        nullptr, context, noValue(std::move(done)));
}

void NmOperations::disconnectDevice(
    const QString &device, QObject *context, ResultCallback<bool> done)
{
    call(device.toUtf8().constData(), NM_DBUS_INTERFACE_DEVICE, "Disconnect", nullptr, nullptr,
        context, noValue(std::move(done)));
}
