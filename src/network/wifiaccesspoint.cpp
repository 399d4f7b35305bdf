#include "wifiaccesspoint.h"

namespace {
// NM80211ApSecurityFlags.
constexpr uint securedMask = 0x1fff;
constexpr uint keyMgmtPsk = 0x100;
constexpr uint keyMgmt8021x = 0x200;
constexpr uint keyMgmtSae = 0x400;
} // namespace

bool WifiAccessPoint::isSecured(uint wpaFlags, uint rsnFlags)
{
    return ((wpaFlags | rsnFlags) & securedMask) != 0;
}

WifiAccessPoint::Security WifiAccessPoint::securityOf(uint wpaFlags, uint rsnFlags)
{
    const uint flags = wpaFlags | rsnFlags;
    if (!isSecured(wpaFlags, rsnFlags))
        return Security::Open;
    if (flags & keyMgmt8021x)
        return Security::Enterprise;
    if ((rsnFlags & keyMgmtSae) && !(flags & keyMgmtPsk))
        return Security::Sae;
    return Security::Personal;
}

QString WifiAccessPoint::keyMgmtFor(Security security)
{
    return security == Security::Sae ? QStringLiteral("sae") : QStringLiteral("wpa-psk");
}

QString WifiAccessPoint::barsIcon(uint strength)
{
    if (strength < 25)
        return QStringLiteral("network_wifi_1_bar");
    if (strength < 50)
        return QStringLiteral("network_wifi_2_bar");
    if (strength < 75)
        return QStringLiteral("network_wifi_3_bar");
    return QStringLiteral("signal_wifi_4_bar");
}
