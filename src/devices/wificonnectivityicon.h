#pragma once

#include "statusstate.h"

#include <QString>

// One entry of `wifiConnectivityIcon`: the Material icon and indicator state for a
// NetworkManager overall "State".
struct WifiConnectivityEntry
{
    QString icon;
    StatusState::Value state;
    bool operator==(const WifiConnectivityEntry &) const = default;
};

namespace WifiConnectivity {
inline const QString wifiIcon = QStringLiteral("wifi");
inline const QString noInternetIcon
    = QStringLiteral("signal_wifi_statusbar_connected_no_internet_4");

// The entry for a state; states without one (connecting, disconnecting, unlisted values) get
// the entry of unknown.
WifiConnectivityEntry entryFor(uint nmState);
// The state's name as printed: connectedGlobal, asleep, ..., unknown for unlisted values.
QString nameOf(uint nmState);
} // namespace WifiConnectivity
