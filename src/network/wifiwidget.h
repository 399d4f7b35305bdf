#pragma once

#include "wifiaccesspoint.h"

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

class WifiPassSheet;

// `WifiWidget`: state of the Wi-Fi page. It shows the network the device is connected to (the
// paired panel) or the "Available" and "Saved" tabs, and keeps itself current with a device
// watch every 100 ms and a refresh every 1.5 s, both reading NetworkManager's local copy; only
// scans, profile reads and the user's actions go out on the bus. It lives as long as its page.
class WifiWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList availableNetworks READ availableNetworksList NOTIFY availableChanged)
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
    static constexpr int watchIntervalMs = 100;
    static constexpr int refreshIntervalMs = 1500;

    // One row of the Available list, built from the access point at the same position.
    struct AvailableNetwork
    {
        QString name;
        uint strength = 0;
        bool secured = false;
        WifiAccessPoint::Security security = WifiAccessPoint::Security::Open;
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
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    QList<AvailableNetwork> availableNetworks() const { return m_availableNetworks; }
    QVariantList availableNetworksList() const;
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

    // Reloads `savedNetworks` and `savedConnections` from the stored profiles; `done` (optional)
    // runs when all replies are in, with false when a call or a reading failed.
    void loadSavedNetworks(std::function<void(bool)> done = {});
    // Builds the paired panel for an active connection (when it has an address and a profile).
    void setPairedNetwork(const QString &activeConnection);
    // Joins a network: with `exists` through its stored profile, otherwise through a new profile
    // (secured when a password is given). A refused call shows its error and frees the list.
    void connect(const QString &ssid, const QString &accessPoint, bool exists = false,
        const std::optional<QString> &password = std::nullopt,
        const QString &rejectedProfile = QString());
    // Opens the password sheet.
    WifiPassSheet *wifiPassBottomSheet(const QString &ssid, std::function<void()> onClose,
        std::function<void(const QString &)> onConnect, bool reEnterPassword = false);
    // Asks for confirmation (forgetConfirmationRequested), then confirmForget() deletes.
    Q_INVOKABLE void forgetNetwork(const QString &ssid);
    Q_INVOKABLE void disconnect();

    // Taps forwarded by the view.
    Q_INVOKABLE void tapAvailable(int index);
    Q_INVOKABLE void tapSaved(int index);
    Q_INVOKABLE void forgetPaired();
    // The forget confirmation's "Forget", and its closing (by any means).
    Q_INVOKABLE void confirmForget();
    Q_INVOKABLE void forgetClosed();

    // The periodic tasks, run by their timers (tests may call them directly).
    void deviceWatch();
    void refresh();

signals:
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
    void takeAccessPoints();
    void openReEntry(const QString &accessPoint);
    void clearConnecting();
    void activate(const QString &profile, const QString &accessPoint);
    void report(const QString &what, const QString &error);

    QString m_wifiDevice;
    QString m_wireless;
    int m_selectedTab = 0;
    QStringList m_accessPoints;
    QList<AvailableNetwork> m_availableNetworks;
    QStringList m_savedNetworks;
    QHash<QString, QString> m_savedConnections;
    std::optional<QString> m_connectingSsid;
    std::optional<QString> m_forgettingSsid;
    bool m_disconnecting = false;
    std::optional<qint64> m_lastScan;
    QString m_pairedConnection;
    std::optional<PairedNetwork> m_pairedNetwork;
    uint m_lastDeviceState = 0;

    // At most one profile reload and one panel build under way at a time.
    bool m_loading = false;
    bool m_pairing = false;
    // Profiles sent for deletion that NetworkManager still lists: never shown again.
    QSet<QString> m_deleting;
    QPointer<WifiPassSheet> m_passwordSheet;
    QTimer m_watch;
    QTimer m_refresh;
    QHash<QString, QString> m_lastReported;
};
