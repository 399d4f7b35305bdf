#pragma once

#include <QDBusConnection>

// `dbusClient`: the one system-bus connection the shell's own bus clients share. Qt keeps it for
// the life of the process; its address comes from DBUS_SYSTEM_BUS_ADDRESS when that is set, so
// tests put it on a private bus by setting the variable before first use.
namespace DbusClient {
QDBusConnection connection();
}
