#pragma once

#include <QString>

// What the Wi-Fi page makes of an access point's security flags and signal strength.
namespace WifiAccessPoint {

enum class Security {
    Open, // no encryption, or an open network that also offers OWE (transition mode)
    Personal, // WPA/WPA2 personal (a pre-shared key), also WPA3 transition networks
    Sae, // WPA3 personal only: key management SAE without PSK
    Enterprise, // 802.1X: needs a sign-in the device does not offer
    Owe, // Enhanced Open: encrypted without a password, open to the user
    Wep, // the privacy bit alone: WEP, which the device does not join
};

// Asks the user for a password: neither open nor Enhanced Open.
bool isSecured(uint apFlags, uint wpaFlags, uint rsnFlags);
// From "Flags" (the privacy bit), "WpaFlags" and "RsnFlags".
Security securityOf(uint apFlags, uint wpaFlags, uint rsnFlags);
// The "key-mgmt" a new profile for this network takes.
QString keyMgmtFor(Security security);
// A stored profile's "key-mgmt" (empty: no security section) can join a network of this kind,
// by NetworkManager's rules; a profile that cannot never gets past the supplicant.
bool profileFits(const QString &keyMgmt, uint apFlags, uint wpaFlags, uint rsnFlags);
// The bars a row shows, one to four, for a strength of 0 to 100.
int bars(uint strength);
// A Material icon with one to four bars for a strength of 0 to 100 (the view adds the padlock).
QString barsIcon(uint strength);

} // namespace WifiAccessPoint
