#pragma once

#include "nmoperations.h"
#include "wifiaccesspoint.h"
#include "wifilog.h"
#include "wifinetworkmodel.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

// The Available list: the device's access points as rows, in the order of bars, from the first
// accepted scan on. The page asks for a scan at opening and at the user's refresh; NetworkManager
// scans by itself otherwise, and its results are taken as they come, except while the list is
// held (a finger on it, the list moving, a password sheet open): then they wait for its release.
class WifiAvailableNetworks : public QObject
{
    Q_OBJECT
public:
    // One row, built from the access point at the same position.
    struct Row
    {
        QString name;
        uint strength = 0;
        bool secured = false;
        WifiAccessPoint::Security security = WifiAccessPoint::Security::Open;
        QByteArray ssid; // the access point's own bytes (empty: it does not show its name)
        bool operator==(const Row &) const = default;
    };

    using QObject::QObject;

    // Drops the old device's list, follows the new one's access points and asks for a scan.
    void setDevice(const QString &device);
    // One scan request at a time; a refresh meanwhile goes out when it is answered.
    void scan();
    // A scan refused while the device was unavailable is asked again once it is available.
    void deviceMoved(uint newState, uint oldState);

    QList<Row> rows() const { return m_rows; }
    QStringList accessPoints() const { return m_accessPoints; }
    WifiNetworkModel *model() { return &m_model; }
    bool listHeld() const { return m_listHeld; }
    void setListHeld(bool held);
    void setSheetOpen(bool open);
    // The access point now, or as it was last listed (it may have gone since).
    NmAccessPointInfo heard(const QString &accessPoint) const;
    // Which rows a stored profile joins (their row says so); the rows are marked again when the
    // stored profiles change.
    void setSavedRule(std::function<bool(const QString &ssid)> saved)
    {
        m_savedRule = std::move(saved);
    }
    void savedChanged() { publish(); }
    // The network being joined stays known after its access point has gone.
    void keepHeard(const QString &accessPoint) { m_kept = accessPoint; }

signals:
    void changed();
    void listHeldChanged();

private:
    void take();
    // The model follows the rows (and their marks), in place.
    void publish();

    QString m_device;
    QStringList m_accessPoints;
    QList<Row> m_rows;
    QHash<QString, NmAccessPointInfo> m_heard;
    QString m_kept;
    std::function<bool(const QString &)> m_savedRule;
    WifiNetworkModel m_model;
    QPointer<QObject> m_accessPointWatch;
    bool m_scanRequested = false; // a RequestScan under way
    bool m_scanAgain = false; // a refresh came while it was
    bool m_scanned = false; // one was accepted: the list follows the access points from then on
    bool m_scanWanted = false; // one was refused: asked again when the device is available
    bool m_listHeld = false;
    bool m_sheetOpen = false;
    bool m_takePending = false; // results wait for the list to be let go
    WifiLog m_log;
};
