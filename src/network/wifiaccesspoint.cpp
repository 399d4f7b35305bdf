/*
 * Works out from an access point's flags which security it uses and which stored profiles can join
 * it, and turns its strength into bars and an icon name. Everything is computed from the
 * arguments, with no state. isSecured builds on securityOf, which settles on one kind, whereas
 * profileFits tests the flags itself, since an access point offering both PSK and SAE fits
 * profiles of either kind.
 */
#include "wifiaccesspoint.h"

#include "nmnumbers.h"

bool WifiAccessPoint::isSecured(uint apFlags, uint wpaFlags, uint rsnFlags)
{
    const Security security = securityOf(apFlags, wpaFlags, rsnFlags);
    // OWE encrypts but asks for no password, so it counts with the open networks.
    return security != Security::Open && security != Security::Owe;
}

WifiAccessPoint::Security WifiAccessPoint::securityOf(uint apFlags, uint wpaFlags, uint rsnFlags)
{
    // The order of the tests decides mixed networks: with both PSK and SAE set the result is
    // Personal, for which keyMgmtFor gives "wpa-psk".
    const uint flags = (wpaFlags | rsnFlags) & NmApFlags::SecuredMask;
    if (flags & NmApFlags::KeyMgmt8021x)
        return Security::Enterprise;
    if (flags & NmApFlags::KeyMgmtPsk)
        return Security::Personal;
    if (flags & NmApFlags::KeyMgmtSae)
        return Security::Sae;
    if (flags & NmApFlags::KeyMgmtOwe)
        return Security::Owe;
    // The open half of an OWE transition pair announces the other half; NetworkManager joins it
    // without security.
    if ((flags & ~NmApFlags::KeyMgmtOweTransition) == 0) {
        // WEP shows only as the privacy bit with both other flag words at zero.
        const bool wep = (apFlags & NmApFlags::Privacy) && wpaFlags == 0 && rsnFlags == 0;
        return wep ? Security::Wep : Security::Open;
    }
    return Security::Personal;
}

QString WifiAccessPoint::keyMgmtFor(Security security)
{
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
        // An equality, not a bit test: any further flag in that word means this is not the plain
        // open half.
        if (wpaFlags == NmApFlags::KeyMgmtOweTransition
            || rsnFlags == NmApFlags::KeyMgmtOweTransition)
            return true;
        return !(apFlags & NmApFlags::Privacy) && wpaFlags == 0 && rsnFlags == 0;
    }
    if (keyMgmt == QStringLiteral("wpa-psk"))
        return flags & NmApFlags::KeyMgmtPsk;
    if (keyMgmt == QStringLiteral("sae"))
        return flags & NmApFlags::KeyMgmtSae;
    if (keyMgmt == QStringLiteral("owe"))
        return flags & (NmApFlags::KeyMgmtOwe | NmApFlags::KeyMgmtOweTransition);
    // Another kind (stored by someone else): NetworkManager decides.
    return true;
}

int WifiAccessPoint::bars(uint strength)
{
    // Strength 0 still shows one bar; 24 gives one, 25 two and 75 four.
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
