#pragma once

#include "wifiavailablenetworks.h"
#include "wifidevicewatch.h"
#include "wifijoin.h"
#include "wifinetworkmodel.h"
#include "wifipairedpanel.h"
#include "wifisavedprofiles.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <qqmlintegration.h>

class WifiPassSheet;

// `WifiWidget`: state of the Wi-Fi page. It shows the network the device is connected to (the
// paired panel) or the "Available" and "Saved" tabs, and keeps itself current through libnm's
// signals, reading NetworkManager's local copy; only a scan at opening and at the user's refresh,
// the panel's profile read and the user's actions go out on the bus. It is the page's face over
// its parts: the device, the available networks, the saved profiles, the panel and the join. It
// lives as long as its page.
class WifiWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableDeviceChanged)
    // The Wi-Fi radio is switched off (rfkill, airplane mode): said instead of a spinner.
    Q_PROPERTY(bool radioOff READ radioOff NOTIFY radioOffChanged)
    // A hardware switch or the firmware keeps it off: the page says so, and offers no switch.
    Q_PROPERTY(bool radioBlocked READ radioBlocked NOTIFY radioOffChanged)
    // "Turn on Wi-Fi" was pressed and the radio is not on yet.
    Q_PROPERTY(bool turningOn READ turningOn NOTIFY radioOffChanged)
    Q_PROPERTY(QString radioOffText READ radioOffText NOTIFY radioOffChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // The Available rows for the view, keyed by access point and updated in place.
    Q_PROPERTY(WifiNetworkModel *availableModel READ availableModel CONSTANT)
    // The view holds the list while a finger is on it or it moves: no re-sort then.
    Q_PROPERTY(bool listHeld READ listHeld WRITE setListHeld NOTIFY listHeldChanged)
    Q_PROPERTY(QStringList savedNetworks READ savedNetworks NOTIFY savedChanged)
    // The same rows for the view, keyed by stored profile and updated in place.
    Q_PROPERTY(WifiSavedModel *savedModel READ savedModel CONSTANT)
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
    static constexpr int joinLimitMs = WifiJoin::joinLimitMs;
    static constexpr uint usableStrength = WifiJoin::usableStrength;
    using AvailableNetwork = WifiAvailableNetworks::Row;
    using StatusRow = WifiPairedPanel::StatusRow;
    using PairedNetwork = WifiPairedPanel::PairedNetwork;

    explicit WifiWidget(QObject *parent = nullptr);
    ~WifiWidget() override;

    // `wifiDevice` and its wireless interface `wireless` are one object, at one path.
    QString wifiDevice() const { return m_device.device(); }
    QString wireless() const { return m_device.device(); }
    bool isAvailable() const { return !m_device.device().isEmpty(); }
    bool radioOff() const { return m_device.radioOff(); }
    bool radioBlocked() const { return m_device.radioBlocked(); }
    bool turningOn() const { return m_device.turningOn(); }
    QString radioOffText() const;
    // The page's "Turn on Wi-Fi": NetworkManager's "WirelessEnabled" switched on.
    Q_INVOKABLE void turnOn();
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QList<AvailableNetwork> availableNetworks() const { return m_available.rows(); }
    QStringList accessPoints() const { return m_available.accessPoints(); }
    WifiNetworkModel *availableModel() { return m_available.model(); }
    bool listHeld() const { return m_available.listHeld(); }
    void setListHeld(bool held) { m_available.setListHeld(held); }
    QStringList savedNetworks() const { return m_saved.ssids(); }
    QHash<QString, QString> savedConnections() const { return m_saved.connections(); }
    WifiSavedModel *savedModel() { return m_saved.model(); }
    std::optional<QString> connectingSsid() const { return m_join.connectingSsid(); }
    QString connectingSsidText() const { return connectingSsid().value_or(QString()); }
    bool isConnecting() const { return connectingSsid().has_value(); }
    std::optional<QString> forgettingSsid() const { return m_forgettingSsid; }
    QString forgettingSsidText() const { return m_forgettingSsid.value_or(QString()); }
    bool isForgetting() const { return m_forgettingSsid.has_value(); }
    bool disconnecting() const { return m_panel.disconnecting(); }
    bool isPaired() const { return m_panel.network().has_value(); }
    QString pairedSsid() const { return isPaired() ? m_panel.network()->ssid : QString(); }
    std::optional<PairedNetwork> pairedNetwork() const { return m_panel.network(); }
    QVariantList pairedRows() const { return m_panel.rows(); }
    QString pairedConnection() const { return m_panel.connection(); }
    WifiPassSheet *passwordSheet() const { return m_join.sheet(); }

    // Reloads `savedNetworks` and `savedConnections` from libnm's copy of the stored profiles;
    // `done` (optional) runs at once, with false when a profile could not be read.
    void loadSavedNetworks(std::function<void(bool)> done = {}) { m_saved.load(std::move(done)); }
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
    // "Join another network": the sheet for one that does not show its name.
    Q_INVOKABLE void joinByName() { m_join.openByName(); }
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
    void setJoinLimit(int ms) { m_join.setLimit(ms); }

    // What libnm's signals about the device call (tests may call it directly).
    void deviceWatch();
    // The user's refresh: asks NetworkManager for a scan (it scans by itself otherwise).
    Q_INVOKABLE void refresh() { m_available.scan(); }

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
    void deviceReplaced(bool availabilityChanged);
    void deviceStateChanged(uint newState, uint oldState, uint reason);

    WifiDeviceWatch m_device;
    WifiAvailableNetworks m_available;
    WifiSavedProfiles m_saved;
    WifiPairedPanel m_panel { m_saved };
    WifiJoin m_join { m_device, m_available, m_saved };
    int m_selectedTab = 0;
    std::optional<QString> m_forgettingSsid;
};
