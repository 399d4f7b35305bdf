/*
 * Boils the three flag words down to one security kind, from which the padlock and a new profile's
 * key management follow. Stored profiles are judged separately by profileFits, which looks at the
 * raw flags because a network in transition mode can accept more than one kind of profile. Signal
 * strength is reduced to bars, and the icon is chosen from those.
 */
#include "wifiaccesspoint.h"

namespace {
// NM80211ApFlags and NM80211ApSecurityFlags.
constexpr uint apPrivacy = 0x1;
constexpr uint securedMask = 0x1fff;
constexpr uint keyMgmtPsk = 0x100;
constexpr uint keyMgmt8021x = 0x200;
constexpr uint keyMgmtSae = 0x400;
constexpr uint keyMgmtOwe = 0x800;
constexpr uint keyMgmtOweTransition = 0x1000;
} // namespace

bool WifiAccessPoint::isSecured(uint apFlags, uint wpaFlags, uint rsnFlags)
{
    const Security security = securityOf(apFlags, wpaFlags, rsnFlags);
    return security != Security::Open && security != Security::Owe;
}

// The order of the tests decides for mixed networks: PSK with SAE (0x500) is Personal, SAE alone
// (0x400) is Sae, and 802.1X wins over both.
WifiAccessPoint::Security WifiAccessPoint::securityOf(uint apFlags, uint wpaFlags, uint rsnFlags)
{
    const uint flags = (wpaFlags | rsnFlags) & securedMask;
    if (flags & keyMgmt8021x)
        return Security::Enterprise;
    if (flags & keyMgmtPsk)
        return Security::Personal;
    if (flags & keyMgmtSae)
        return Security::Sae;
    if (flags & keyMgmtOwe)
        return Security::Owe;
    // The open half of an OWE transition pair announces the other half; NetworkManager joins it
    // without security.
    if ((flags & ~keyMgmtOweTransition) == 0) {
        // The raw words must be zero: with the privacy bit set, an rsnFlags of 0x1000 is still
        // Open, not Wep.
        const bool wep = (apFlags & apPrivacy) && wpaFlags == 0 && rsnFlags == 0;
        return wep ? Security::Wep : Security::Open;
    }
    // Bits are set but no key management tested above: 0x8 alone, for example, counts as Personal
    // and so as secured.
    return Security::Personal;
}

QString WifiAccessPoint::keyMgmtFor(Security security)
{
    // Enterprise and Wep would also get "wpa-psk" here; tapAvailable turns both away before a
    // profile is made.
    switch (security) {
    case Security::Sae:
        return QStringLiteral("sae");
    case Security::Owe:
        return QStringLiteral("owe");
    default:
        return QStringLiteral("wpa-psk");
    }
}

// nm_setting_wireless_ap_security_compatible (libnm-core) for the kinds of profile this device
// writes: no security, "wpa-psk", "sae" and "owe".
bool WifiAccessPoint::profileFits(
    const QString &keyMgmt, uint apFlags, uint wpaFlags, uint rsnFlags)
{
    const uint flags = wpaFlags | rsnFlags;
    if (keyMgmt.isEmpty()) {
        // An exact comparison, not a bit test: 0x1000 fits a profile without security, 0x1008 does
        // not.
        if (wpaFlags == keyMgmtOweTransition || rsnFlags == keyMgmtOweTransition)
            return true;
        return !(apFlags & apPrivacy) && wpaFlags == 0 && rsnFlags == 0;
    }
    if (keyMgmt == QStringLiteral("wpa-psk"))
        return flags & keyMgmtPsk;
    if (keyMgmt == QStringLiteral("sae"))
        return flags & keyMgmtSae;
    if (keyMgmt == QStringLiteral("owe"))
        return flags & (keyMgmtOwe | keyMgmtOweTransition);
    // Another kind (stored by someone else): NetworkManager decides.
    return true;
}

// Lower bounds are inclusive: 24 gives 1, 25 gives 2, 75 gives 4. The result must stay within 1 to
// 4, as takeAccessPoints collects rows for just those values and would lose others.
int WifiAccessPoint::bars(uint strength)
{
    if (strength < 25)
        return 1;
    if (strength < 50)
        return 2;
    if (strength < 75)
        return 3;
    return 4;
}

QString WifiAccessPoint::barsIcon(uint strength)
{
    switch (bars(strength)) {
    case 1:
        return QStringLiteral("network_wifi_1_bar");
    case 2:
        return QStringLiteral("network_wifi_2_bar");
    case 3:
        return QStringLiteral("network_wifi_3_bar");
    default:
        return QStringLiteral("signal_wifi_4_bar");
    }
}
