#pragma once

#include "wifiavailablenetworks.h"
#include "wifilog.h"
#include "wifipasssheet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class JoinAttempt;
class NetworkManagerSetting;
class WifiDeviceWatch;
class WifiSavedProfiles;

// The join of a network from the Available list, and the password sheets it opens. A join is one
// JoinAttempt, tied to its active connection, and always ends: in the connected panel, the
// re-entry sheet, or a message in plain words.
class WifiJoin : public QObject
{
    Q_OBJECT
public:
    // A join that has neither succeeded nor failed this long after "ActivateConnection" is given
    // up (NetworkManager's own limits, DHCP's 45 s among them, come first).
    static constexpr int joinLimitMs = 120000;
    // A join whose network advertises SAE and was heard at least this strongly when tapped was in
    // range: its "not found" after the supplicant's timeout is a rejected key.
    static constexpr uint usableStrength = 25;

    WifiJoin(const WifiDeviceWatch &device, WifiAvailableNetworks &available,
        WifiSavedProfiles &saved, QObject *parent = nullptr);

    std::optional<QString> connectingSsid() const { return m_connectingSsid; }
    WifiPassSheet *sheet() const { return m_sheet; }
    void setLimit(int ms) { m_limit.setInterval(ms); }

    // A tap on a row of the Available list.
    void tap(const WifiAvailableNetworks::Row &row, const QString &accessPoint);
    // Joins through the stored profile (`exists`) or a new one (secured when a password is
    // given), replacing `rejectedProfile` once the new one is stored.
    void connect(const QString &ssid, const QString &accessPoint, bool exists,
        const std::optional<QString> &password, const QString &rejectedProfile);
    WifiPassSheet *openSheet(const QString &ssid, std::function<void()> onClose,
        std::function<void(const QString &)> onConnect, bool reEnterPassword);
    // The sheet for a network that does not show its name: its name, security and password.
    WifiPassSheet *openByName();
    // Joins a network by name through a new profile marked hidden.
    void joinByName(const QString &name, WifiPassSheet::Security security, const QString &password);
    // One transition of the device.
    void deviceChanged(uint newState, uint reason);
    // The panel now shows this active connection: a join of it is over.
    void panelTaken(const QString &activeConnection);
    // The device went away under a join.
    void interrupt();

signals:
    void connectingChanged();
    void sheetChanged();
    void snackBar(const QString &text);
    // The join's connection is activated: its panel can be built.
    void activated(const QString &activeConnection);

private:
    WifiPassSheet *openSheet(std::function<void()> onClose, WifiPassSheet::JoinByName onJoin);
    WifiPassSheet *hold(WifiPassSheet *sheet);
    // Adds the profile, then joins through it (replacing `rejectedProfile` once it is stored).
    void add(const NetworkManagerSetting &record, const QString &accessPoint,
        const QString &rejectedProfile);
    void openReEntry(const QString &ssid, const QString &accessPoint, const QString &rejected);
    // A stored profile that no longer fits the network (its security changed): asks for the new
    // password, or joins an open one, through a new profile that replaces the stale one.
    void replaceStale(
        const QString &ssid, const QString &accessPoint, const QString &stale, bool secured);
    void startAttempt(const QString &ssid, const QString &accessPoint);
    void activate(const QString &profile, const QString &accessPoint);
    void keyRejected(JoinAttempt *attempt);
    void ended(JoinAttempt *attempt, uint deviceState, uint reason);
    // Names by value: the attempt holding them may be gone before they are used.
    void failed(QString ssid, QString words, QString raw, bool retried = true);
    // The attempt's profile no longer fits the network's security as last heard.
    bool stale(JoinAttempt *attempt) const;
    void dropNewProfile(JoinAttempt *attempt);
    void endAttempt();
    void clearConnecting();

    const WifiDeviceWatch &m_device;
    WifiAvailableNetworks &m_available;
    WifiSavedProfiles &m_saved;
    std::optional<QString> m_connectingSsid;
    QPointer<JoinAttempt> m_attempt;
    QPointer<WifiPassSheet> m_sheet;
    // The last network joined by name, for its re-entry: it is never heard, so its security is
    // the one it was given.
    struct ByName
    {
        QString ssid;
        QString keyMgmt;
    };
    std::optional<ByName> m_byName;
    QTimer m_limit;
    WifiLog m_log;
};
