#pragma once

#include "callresult.h"
#include "nmsettingsdict.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One access point as the Wi-Fi page reads it; absent values read as empty or 0.
struct NmAccessPointInfo
{
    bool found = false; // the access point is known (it may have gone since it was listed)
    QByteArray ssid;
    uint strength = 0;
    uint flags = 0; // "Flags": bit 0x1 is the privacy bit
    uint wpaFlags = 0;
    uint rsnFlags = 0;
};

// The NetworkManager operations the Wi-Fi page relies on, over `nmClient`. Objects are named by
// their D-Bus object paths ("/" or empty stands for none): two handles are the same object when
// their paths are equal. Reads come from libnm's local copy and send nothing on the bus; only the
// methods go out. A method's callback runs on the UI thread, and not at all once `context` is gone.
// Behind it, in layers: nmobjects (the one place that looks up and casts libnm's objects), the
// reads (nmreads.cpp), the watches (nmwatches.cpp) and the method calls (nmcalls.cpp).
namespace NmOperations {
inline const QString noObject = QStringLiteral("/");
// Error name when NetworkManager cannot be reached at all.
inline const QString unavailableError = QStringLiteral("com.Tavra.Shell.Error.NoNetworkManager");

// Reads.
bool running(); // NetworkManager is on the bus (libnm's "nm-running")
bool wirelessEnabled(); // the Wi-Fi radio switch ("WirelessEnabled"); true when unknown
// The radio's hardware switch or firmware lets it on ("WirelessHardwareEnabled", rfkill's hard
// block); true when unknown. While false, "WirelessEnabled" stays false whatever is asked.
bool wirelessHardwareEnabled();
QString wirelessDevice(); // first of "AllDevices" with a wireless interface, else empty
uint deviceState(const QString &device);
uint deviceStateReason(const QString &device);
QString deviceActiveConnection(const QString &device); // empty for none
uint activeConnectionState(const QString &activeConnection);
QString activeConnectionProfile(const QString &activeConnection); // empty for none
// "address" of the first "AddressData" entry of "Ip4Config"; empty when there is none.
QString activeConnectionAddress(const QString &activeConnection);
// "address" of the first "AddressData" entry of "Ip6Config"; empty when there is none.
QString activeConnectionAddress6(const QString &activeConnection);
QStringList accessPoints(const QString &device);
QString activeAccessPoint(const QString &device); // empty for none
qint64 lastScan(const QString &device); // -1 when never scanned or unknown
NmAccessPointInfo accessPoint(const QString &accessPoint);
QStringList connections();
// The stored Wi-Fi profiles whose SSID, decoded for display, is `ssid` (from the local copy).
QStringList wifiProfilesWithSsid(const QString &ssid);

// Follows the device's every state change (libnm's "state-changed": new state, old state,
// reason), not samples of it: a state that lasts a few milliseconds is seen too. The returned
// object is a child of `owner`; deleting it stops the watch. Null when there is no such device.
using DeviceStateChanged = std::function<void(uint newState, uint oldState, uint reason)>;
QObject *watchDeviceState(const QString &device, QObject *owner, DeviceStateChanged changed);
// Follows every active connection's "StateChanged" (state, reason) as NetworkManager sends it,
// also for one that libnm's copy does not hold yet: the reply of "ActivateConnection" may come
// before libnm has made its object, and a join's first moves with it. The returned object is a
// child of `owner`; deleting it stops the watch.
using ActiveStateChanged = std::function<void(const QString &path, uint state, uint reason)>;
QObject *watchActiveConnections(QObject *owner, ActiveStateChanged changed);
// Follows one active connection in libnm's copy: `changed` runs when its state, its IPv4 or
// IPv6 configuration, or their addresses change (the addresses may come one family after the
// other). The returned object is a child of `owner`; null when libnm does not hold it.
QObject *watchActiveConnection(
    const QString &activeConnection, QObject *owner, std::function<void()> changed);
// libnm's signals that tell the page to read its local copy again, instead of sampling it. Each
// returned object is a child of `owner` and lets go when deleted; the signals of one turn of the
// event loop call `changed` once.
// Devices coming and going, and NetworkManager leaving or coming back.
QObject *watchDevices(QObject *owner, std::function<void()> changed);
// The device's active connection changing (null when there is no such device).
QObject *watchDeviceConnection(
    const QString &device, QObject *owner, std::function<void()> changed);
// A scan ending ("last-scan"), access points coming and going, and their strengths.
QObject *watchAccessPoints(const QString &device, QObject *owner, std::function<void()> changed);
// Stored profiles added, removed or changed.
QObject *watchProfiles(QObject *owner, std::function<void()> changed);
// A stored profile's settings from libnm's copy (no secrets, no bus call); empty when unknown.
std::optional<NmSettingsDict> localSettings(const QString &profile);
// The SSID of a stored profile as the page shows it (libnm's copy); empty when it has none.
QString profileSsid(const QString &profile);
// A stored profile's "connection"/"uuid" (libnm's copy): it names the profile across a restart of
// NetworkManager, which numbers the paths afresh. Empty when unknown.
QString profileUuid(const QString &profile);
// The stored profile with this UUID now, or empty.
QString profileWithUuid(const QString &uuid);
// The watch still follows the live device at its path (not one that NetworkManager dropped when
// it restarted). False for null.
bool watchIsCurrent(const QObject *watch);

// Methods.
void requestScan(const QString &device, QObject *context, ResultCallback<bool> done);
void getSettings(const QString &profile, QObject *context, ResultCallback<NmSettingsDict> done);
void addConnection(const NmSettingsDict &settings, QObject *context, ResultCallback<QString> done);
void activateConnection(const QString &profile, const QString &device, const QString &accessPoint,
    QObject *context, ResultCallback<QString> done);
void deleteConnection(const QString &profile, QObject *context, ResultCallback<bool> done);
void disconnectDevice(const QString &device, QObject *context, ResultCallback<bool> done);
// Switches the Wi-Fi radio on or off (sets "WirelessEnabled").
void setWirelessEnabled(bool enabled, QObject *context, ResultCallback<bool> done);
} // namespace NmOperations
