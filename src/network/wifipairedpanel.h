#pragma once

#include "wifilog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>

class WifiSavedProfiles;

// The connected panel: the network the device is on, built from the active connection once it
// has an address and its profile is read, with its "Signals", "Security" and "Ip" rows, and the
// Disconnect under way. It goes when the device leaves the network.
class WifiPairedPanel : public QObject
{
    Q_OBJECT
public:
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

    WifiPairedPanel(const WifiSavedProfiles &saved, QObject *parent = nullptr);

    QString connection() const { return m_connection; }
    const std::optional<PairedNetwork> &network() const { return m_network; }
    QVariantList rows() const;
    bool disconnecting() const { return m_disconnecting; }

    // Builds the panel for an active connection (when it has an address and a profile).
    void show(const QString &device, const QString &activeConnection);
    // What the device's moves mean for the panel: a Disconnect over, the network left, or an
    // activated connection to show.
    void deviceMoved(const QString &device);
    void disconnect(const QString &device);
    // The panel goes at once: the device gone (a Disconnect under way with it), or its network
    // forgotten (a Disconnect under way still ends as the device tells).
    enum class Clear { All, PanelOnly };
    void clear(Clear what);

signals:
    void changed();
    void disconnectingChanged();
    // The panel shows this active connection now (built anew or for the same network).
    void taken(const QString &activeConnection);
    // The user's Disconnect left the device without a network.
    void disconnected(const QString &ssid);

private:
    void follow();
    void updateAddressRow();

    const WifiSavedProfiles &m_saved;
    QString m_connection;
    std::optional<PairedNetwork> m_network;
    bool m_disconnecting = false;
    bool m_building = false; // at most one build under way at a time
    QPointer<QObject> m_watch; // the panel's active connection (its name is its path)
    WifiLog m_log;
};
