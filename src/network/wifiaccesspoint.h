#pragma once

#include <QString>

// What the Wi-Fi page makes of an access point's security flags and signal strength.
namespace WifiAccessPoint {

enum class Security {
    Open,
    Personal, // WPA/WPA2 personal (a pre-shared key), also WPA3 transition networks
    Sae, // WPA3 personal only: key management SAE without PSK
    Enterprise, // 802.1X: needs a sign-in the device does not offer
};

// Secured when "WpaFlags" or "RsnFlags" has any of the bits 0x1 to 0x1000.
bool isSecured(uint wpaFlags, uint rsnFlags);
Security securityOf(uint wpaFlags, uint rsnFlags);
// The "key-mgmt" a new profile for this network takes.
QString keyMgmtFor(Security security);
// A Material icon with one to four bars for a strength of 0 to 100 (the view adds the padlock).
QString barsIcon(uint strength);

} // namespace WifiAccessPoint
