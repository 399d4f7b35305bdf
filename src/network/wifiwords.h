#pragma once

#include <QString>

// What the Wi-Fi page tells the patient, in plain words, for every outcome it reports.
namespace WifiWords {
// Why a join failed, from the device's reason.
QString reason(uint reason);
// Why the device dropped out of a join (it went unavailable or unmanaged).
QString deviceGone(bool radioOff, uint deviceState, uint reason);
// "Could not join <ssid>: <why>".
QString couldNotJoin(const QString &ssid, const QString &why);
// The same, for a network whose profile stays stored: NetworkManager tries it again by itself.
QString keepsTrying(const QString &ssid, const QString &why);
QString noAnswer();
QString interrupted();
QString notAccepted(bool badKey);
QString notAvailable();
// Rows that cannot be joined from the list.
QString hiddenRow();
QString needsSignIn(const QString &name);
QString usesWep(const QString &name);
// The device left the network at the user's Disconnect.
QString disconnected(const QString &ssid);
QString couldNotForget(const QString &ssid);
QString couldNotTurnOn();
// The page's line while the radio is off, and while a switch keeps it off.
QString radioOff(bool blocked);
} // namespace WifiWords
