/*
 * Turns NetworkManager's numbers and the page's own outcomes into English text, without keeping
 * any state. Some functions return a short phrase with no full stop, fit to be the `why` of
 * couldNotJoin() or keepsTrying(); the others return a message that stands by itself.
 */
#include "wifiwords.h"

#include "nmnumbers.h"

QString WifiWords::reason(uint reason)
{
    switch (reason) {
    case NmReason::SsidNotFound:
        return QStringLiteral("the network is out of range");
    case NmReason::IpConfigUnavailable:
    case NmReason::DhcpFailed:
        return QStringLiteral("no address from the network");
    case NmReason::NoSecrets:
    // A wrong WPA key often shows only as the access point dropping the link during the handshake,
    // so this reason is read as a bad password too.
    case NmReason::SupplicantDisconnect:
        return QStringLiteral("wrong password");
    case NmReason::SupplicantFailed:
        return QStringLiteral("the Wi-Fi hardware stopped responding");
    case NmReason::SupplicantTimeout:
        return noAnswer();
    // Any other number still gives a phrase, so "Could not join ...:" never ends in nothing.
    default:
        return QStringLiteral("the connection failed");
    }
}

QString WifiWords::deviceGone(bool radioOff, uint deviceState, uint reason)
{
    // The order decides when several causes hold: a radio that is off wins over an unmanaged
    // device, and a failed supplicant wins over the device's state.
    if (radioOff)
        return QStringLiteral("Wi-Fi is off");
    if (reason == NmReason::SupplicantFailed)
        return QStringLiteral("the Wi-Fi hardware stopped responding");
    if (deviceState == NmDeviceState::Unmanaged)
        return QStringLiteral("the Wi-Fi device was taken out of use");
    return QStringLiteral("the Wi-Fi device is not available");
}

QString WifiWords::couldNotJoin(const QString &ssid, const QString &why)
{
    // Both values go into one arg() call, which does not search inserted text again: a network
    // named "Cafe %2" keeps its name, where chained calls would put `why` into it.
    return QStringLiteral("Could not join %1: %2").arg(ssid, why);
}

QString WifiWords::keepsTrying(const QString &ssid, const QString &why)
{
    // `why` lands in mid-sentence with a full stop after it, so it must not bring its own.
    return QStringLiteral("Could not join %1 yet: %2. It is saved, and the device will keep "
                          "trying to join it.")
        .arg(ssid, why);
}

QString WifiWords::noAnswer()
{
    return QStringLiteral("the network did not answer");
}

QString WifiWords::interrupted()
{
    return QStringLiteral("the connection was interrupted");
}

QString WifiWords::notAccepted(bool badKey)
{
    // 8 to 63 characters is the length of a WPA passphrase.
    return badKey ? QStringLiteral("the password must be 8 to 63 characters")
                  : QStringLiteral("NetworkManager did not accept the network");
}

QString WifiWords::notAvailable()
{
    return QStringLiteral("the network is not available");
}

QString WifiWords::hiddenRow()
{
    // Its name is not broadcast, and a profile cannot be made without one.
    return QStringLiteral(
        "This network does not show its name and cannot be joined from this list");
}

QString WifiWords::needsSignIn(const QString &name)
{
    return QStringLiteral("%1 needs a sign-in (802.1X) that this device does not offer").arg(name);
}

QString WifiWords::usesWep(const QString &name)
{
    // WEP is broken and NetworkManager would need a key of another kind.
    return QStringLiteral("%1 uses WEP, an old security this device does not join").arg(name);
}

QString WifiWords::disconnected(const QString &ssid)
{
    // NetworkManager blocks autoconnect on the device after a user's Disconnect until the next
    // join by hand: without a word the device would seem to be back online shortly.
    return QStringLiteral(
        "Disconnected from %1. The device stays offline until you join a network.")
        .arg(ssid);
}

QString WifiWords::couldNotTurnOn()
{
    return QStringLiteral("Could not turn on Wi-Fi");
}

QString WifiWords::radioOff(bool blocked)
{
    // The short form matches what deviceGone() says for a radio that is off.
    return blocked ? QStringLiteral("Wi-Fi is off. A switch on the device, or its firmware, keeps "
                                    "it off: it cannot be turned on here.")
                   : QStringLiteral("Wi-Fi is off");
}

QString WifiWords::couldNotForget(const QString &ssid)
{
    // Names no cause, as forgetRefused() carries only the network's name.
    return QStringLiteral("Could not forget %1").arg(ssid);
}
