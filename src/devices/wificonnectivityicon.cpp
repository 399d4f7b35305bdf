/*
 * Translates NetworkManager's overall state number into an icon with its indicator state, and
 * separately into a printable name. The two switches are independent, so 30 and 40 have names of
 * their own yet take the default icon entry.
 */
#include "wificonnectivityicon.h"

namespace WifiConnectivity {

WifiConnectivityEntry entryFor(uint nmState)
{
    switch (nmState) {
    case 70: // NM_STATE_CONNECTED_GLOBAL
        return { wifiIcon, StatusState::Good };
    case 10: // NM_STATE_ASLEEP
    case 50: // NM_STATE_CONNECTED_LOCAL
    case 60: // NM_STATE_CONNECTED_SITE
        return { noInternetIcon, StatusState::Warning };
    case 20: // NM_STATE_DISCONNECTED
        // Same icon as when connected; only the indicator state tells the two apart.
        return { wifiIcon, StatusState::Empty };
    default:
        return { wifiIcon, StatusState::Error };
    }
}

QString nameOf(uint nmState)
{
    switch (nmState) {
    case 10:
        return QStringLiteral("asleep");
    case 20:
        return QStringLiteral("disconnected");
    case 30:
        return QStringLiteral("disconnecting");
    case 40:
        return QStringLiteral("connecting");
    case 50:
        return QStringLiteral("connectedLocal");
    case 60:
        return QStringLiteral("connectedSite");
    case 70:
        return QStringLiteral("connectedGlobal");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace WifiConnectivity
