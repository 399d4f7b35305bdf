#pragma once

#include "nmoperations.h"
#include "wifiaccesspoint.h"
#include "wifinetworkmodel.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <optional>
#include <qqmlintegration.h>

class JoinAttempt;
class WifiPassSheet;

// `WifiWidget`: state of the Wi-Fi page. It shows the network the device is connected to (the
// paired panel) or the "Available" and "Saved" tabs, and keeps itself current through libnm's
// signals (devices, the device's state and active connection, access points, stored profiles),
// reading NetworkManager's local copy; only a scan at opening and at the user's refresh, the
// panel's profile read and the user's actions go out on the bus. A join is one JoinAttempt, tied
// to its active connection, and always ends: in the paired panel, the re-entry sheet, or a
// message in plain words. It lives as long as its page.
class WifiWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableDeviceChanged)
    // The Wi-Fi radio is switched off (rfkill, airplane mode): said instead of a spinner.
    Q_PROPERTY(bool radioOff READ radioOff NOTIFY radioOffChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList availableNetworks READ availableNetworksList NOTIFY availableChanged)
    // The same rows for the view, keyed by access point and updated in place.
    Q_PROPERTY(WifiNetworkModel *availableModel READ availableModel CONSTANT)
    // The view holds the list while a finger is on it or it moves: no re-sort then.
    Q_PROPERTY(bool listHeld READ listHeld WRITE setListHeld NOTIFY listHeldChanged)
    Q_PROPERTY(QStringList savedNetworks READ savedNetworks NOTIFY savedChanged)
    Q_PROPERTY(QString connectingSsid READ connectingSsidText NOTIFY connectingChanged)
    Q_PROPERTY(bool connecting READ isConnecting NOTIFY connectingChanged)
    Q_PROPERTY(QString forgettingSsid READ forgettingSsidText NOTIFY forgettingChanged)
    Q_PROPERTY(bool forgetting READ isForgetting NOTIFY forgettingChanged)
    Q_PROPERTY(bool disconnecting READ disconnecting NOTIFY disconnectingChanged)
    Q_PROPERTY(bool paired READ isPaired NOTIFY pairedChanged)
    Q_PROPERTY(QString pairedSsid READ pairedSsid NOTIFY pairedChanged)
    Q_PROPERTY(QVariantList pairedRows READ pairedRows NOTIFY pairedChanged)
    Q_PROPERTY(WifiPassSheet *passwordSheet READ passwordSheet NOTIFY passwordSheetChanged)
public:
    // A join that has neither succeeded nor failed this long after "ActivateConnection" is given
    // up (NetworkManager's own limits, DHCP's 45 s among them, come first).
    static constexpr int joinLimitMs = 120000;
    // A join whose network advertises SAE and was heard at least this strongly when tapped was in
    // range: its "not found" after the supplicant's timeout is a rejected key.
    static constexpr uint usableStrength = 25;

    // One row of the Available list, built from the access point at the same position.
    struct AvailableNetwork
    {
        QString name;
        uint strength = 0;
        bool secured = false;
        WifiAccessPoint::Security security = WifiAccessPoint::Security::Open;
        QByteArray ssid; // the access point's own bytes (empty: it does not show its name)
        bool operator==(const AvailableNetwork &) const = default;
    };

    struct StatusRow
    {
        QString label;
        QString icon;
        QString value;
    };

    struct PairedNetwork
    {
        QString ssid;
        QList<StatusRow> rows;
    };

    explicit WifiWidget(QObject *parent = nullptr);
    ~WifiWidget() override;

    bool isAvailable() const { return !m_wifiDevice.isEmpty(); }
    bool radioOff() const { return m_radioOff; }
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QList<AvailableNetwork> availableNetworks() const { return m_availableNetworks; }
    QVariantList availableNetworksList() const;
    WifiNetworkModel *availableModel() { return &m_availableModel; }
    bool listHeld() const { return m_listHeld; }
    void setListHeld(bool held);
    QStringList accessPoints() const { return m_accessPoints; }
    QStringList savedNetworks() const { return m_savedNetworks; }
    QHash<QString, QString> savedConnections() const { return m_savedConnections; }
    std::optional<QString> connectingSsid() const { return m_connectingSsid; }
    QString connectingSsidText() const { return m_connectingSsid.value_or(QString()); }
    bool isConnecting() const { return m_connectingSsid.has_value(); }
    std::optional<QString> forgettingSsid() const { return m_forgettingSsid; }
    QString forgettingSsidText() const { return m_forgettingSsid.value_or(QString()); }
    bool isForgetting() const { return m_forgettingSsid.has_value(); }
    bool disconnecting() const { return m_disconnecting; }
    bool isPaired() const { return m_pairedNetwork.has_value(); }
    QString pairedSsid() const { return m_pairedNetwork ? m_pairedNetwork->ssid : QString(); }
    std::optional<PairedNetwork> pairedNetwork() const { return m_pairedNetwork; }
    QVariantList pairedRows() const;
    QString pairedConnection() const { return m_pairedConnection; }
    WifiPassSheet *passwordSheet() const { return m_passwordSheet; }

    // Reloads `savedNetworks` and `savedConnections` from libnm's copy of the stored profiles;
    // `done` (optional) runs at once, with false when a profile could not be read.
    void loadSavedNetworks(std::function<void(bool)> done = {});
    // Builds the paired panel for an active connection (when it has an address and a profile).
    void setPairedNetwork(const QString &activeConnection);
    // Joins a network: with `exists` through its stored profile, otherwise through a new profile
    // (secured when a password is given). A refused call is told in plain words and frees the
    // list. The name is the page's own and hides QObject::connect inside this class: C++ code
    // wires signals with QObject::connect, spelled out (the using-declaration below keeps the
    // signal overloads reachable too).
    using QObject::connect;
    void connect(const QString &ssid, const QString &accessPoint, bool exists = false,
        const std::optional<QString> &password = std::nullopt,
        const QString &rejectedProfile = QString());
    // Opens the password sheet.
    WifiPassSheet *wifiPassBottomSheet(const QString &ssid, std::function<void()> onClose,
        std::function<void(const QString &)> onConnect, bool reEnterPassword = false);
    // Asks for confirmation (forgetConfirmationRequested), then confirmForget() deletes.
    Q_INVOKABLE void forgetNetwork(const QString &ssid);
    // Disconnects the Wi-Fi device (the page's "Disconnect"); hides QObject::disconnect as
    // `connect` hides QObject::connect, which stays reachable through the using-declaration.
    using QObject::disconnect;
    Q_INVOKABLE void disconnect();

    // Taps forwarded by the view.
    Q_INVOKABLE void tapAvailable(int index);
    Q_INVOKABLE void tapSaved(int index);
    Q_INVOKABLE void forgetPaired();
    // The forget confirmation's "Forget", and its closing (by any means).
    Q_INVOKABLE void confirmForget();
    Q_INVOKABLE void forgetClosed();

    // The join limit (tests shorten it); it applies to joins requested from then on.
    void setJoinLimit(int ms) { m_joinLimit.setInterval(ms); }

    // What libnm's signals about the device call (tests may call it directly).
    void deviceWatch();
    // The user's refresh: asks NetworkManager for a scan (it scans by itself otherwise).
    Q_INVOKABLE void refresh();

signals:
    void availableDeviceChanged();
    void radioOffChanged();
    void listHeldChanged();
    void selectedTabChanged();
    void availableChanged();
    void savedChanged();
    void connectingChanged();
    void forgettingChanged();
    void disconnectingChanged();
    void pairedChanged();
    void passwordSheetChanged();
    // A transient message at the bottom of the page.
    void snackBar(const QString &text);
    // The view opens the confirmation and answers with confirmForget() / forgetClosed().
    void forgetConfirmationRequested(const QString &title, const QString &text);

private:
    void findDevice();
    void deviceStateChanged(uint newState, uint oldState, uint reason);
    void takeAccessPoints();
    void openReEntry(const QString &ssid, const QString &accessPoint, const QString &rejected);
    // A stored profile that no longer fits the network (its security changed): asks for the new
    // password, or joins an open one, through a new profile that replaces the stale one.
    void replaceStale(const QString &ssid, const QString &accessPoint, const QString &stale,
        const AvailableNetwork &row);
    // The access point as the page last listed it (it may have gone since).
    NmAccessPointInfo heardAccessPoint(const QString &accessPoint) const;
    void clearConnecting();
    void startAttempt(const QString &ssid, const QString &accessPoint);
    // Names by value: the attempt holding them may be gone before they are used.
    void joinFailed(QString ssid, QString words, QString raw);
    void joinEnded(JoinAttempt *attempt, uint deviceState, uint reason);
    void keyRejected(JoinAttempt *attempt);
    void dropNewProfile(JoinAttempt *attempt);
    void endAttempt();
    void followPaired();
    void followCandidate();
    void scan();
    void updateAddressRow();
    void activate(const QString &profile, const QString &accessPoint);
    void report(const QString &what, const QString &error);

    QString m_wifiDevice;
    QString m_wireless;
    int m_selectedTab = 0;
    QStringList m_accessPoints;
    QList<AvailableNetwork> m_availableNetworks;
    // What each listed access point was when listed, for a join after it has gone.
    QHash<QString, NmAccessPointInfo> m_heard;
    QStringList m_savedNetworks;
    QHash<QString, QString> m_savedConnections;
    std::optional<QString> m_connectingSsid;
    std::optional<QString> m_forgettingSsid;
    bool m_disconnecting = false;
    bool m_radioOff = false;
    bool m_scanRequested = false; // a RequestScan under way
    bool m_scanAgain = false; // a refresh came while it was
    bool m_scanned = false; // one was accepted: the list follows the access points from then on
    bool m_scanWanted = false; // one was refused: asked again when the device is available
    QString m_pairedConnection;
    std::optional<PairedNetwork> m_pairedNetwork;

    // At most one panel build under way at a time.
    bool m_pairing = false;
    // Profiles sent for deletion that NetworkManager still lists: never shown again.
    QSet<QString> m_deleting;
    WifiNetworkModel m_availableModel;
    bool m_listHeld = false;
    bool m_takePending = false; // a scan's results wait for the list to be let go
    QPointer<WifiPassSheet> m_passwordSheet;
    QPointer<JoinAttempt> m_attempt;
    QTimer m_joinLimit;
    QPointer<QObject> m_stateWatch;
    QPointer<QObject> m_pairedWatch; // the panel's active connection (its name is its path)
    QPointer<QObject> m_devicesWatch;
    QPointer<QObject> m_profilesWatch;
    QPointer<QObject> m_connectionWatch;
    QPointer<QObject> m_accessPointWatch;
    QPointer<QObject> m_candidateWatch; // the device's active connection until it has a panel
    QString m_candidate;
    QHash<QString, QString> m_lastReported;
};
