#pragma once

// NetworkManager's numbers the Wi-Fi page acts on, as its D-Bus API gives them (libnm's headers
// are kept out of everything but the adapter, so they are named here once).

// NMDeviceState.
namespace NmDeviceState {
enum Value : unsigned {
    Unknown = 0,
    Unmanaged = 10,
    Unavailable = 20,
    Disconnected = 30,
    NeedAuth = 60,
    Activated = 100,
    Failed = 120,
};
}

// NMActiveConnectionState.
namespace NmActiveState {
enum Value : unsigned {
    Unknown = 0,
    Activating = 1,
    Activated = 2,
    Deactivating = 3,
    Deactivated = 4,
};
}

// NMDeviceStateReason: those a join's end is explained by.
namespace NmReason {
enum Value : unsigned {
    None = 0,
    IpConfigUnavailable = 5,
    NoSecrets = 7,
    SupplicantDisconnect = 8,
    SupplicantFailed = 10,
    SupplicantTimeout = 11,
    DhcpFailed = 17,
    SsidNotFound = 53,
    NewActivation = 60,
};
}

// NM80211ApFlags and NM80211ApSecurityFlags ("Flags", "WpaFlags", "RsnFlags").
namespace NmApFlags {
enum Value : unsigned {
    Privacy = 0x1,
    SecuredMask = 0x1fff, // any pair, group or key-management bit
    KeyMgmtPsk = 0x100,
    KeyMgmt8021x = 0x200,
    KeyMgmtSae = 0x400,
    KeyMgmtOwe = 0x800,
    KeyMgmtOweTransition = 0x1000,
};
}
