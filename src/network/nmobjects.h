#pragma once

// The adapter's one door to libnm's objects: every lookup by object path and every cast to a
// libnm type is here. Only the adapter's own sources include this header (it brings in libnm and
// GLib, whose "signals" member names clash with Qt's keyword: include it before Qt headers).
#include <NetworkManager.h>

#include <QByteArray>
#include <QString>

namespace NmObjects {
// The client, or null before it has connected.
NMClient *client();
// The object at `path` when it is of that kind; null for "/", empty, unknown or another kind.
NMDevice *device(const QString &path);
NMDeviceWifi *wifiDevice(const QString &path);
NMActiveConnection *activeConnection(const QString &path);
NMAccessPoint *accessPoint(const QString &path);
NMRemoteConnection *profile(const QString &path);
NMRemoteConnection *profileWithUuid(const QString &uuid);
// The first device with a wireless interface, or null.
NMDeviceWifi *firstWifiDevice();
// An object's path; empty for null.
QString pathOf(gpointer object);
// libnm still holds this very object at its path (not one dropped when NetworkManager restarted,
// which keeps its path but loses its client).
bool isCurrent(NMObject *object);
// The bytes of a GBytes; empty for null.
QByteArray bytes(GBytes *bytes);
// A profile's SSID bytes; empty when it has no wireless section or no SSID.
QByteArray profileSsid(NMConnection *profile);
} // namespace NmObjects
