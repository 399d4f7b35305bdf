#pragma once

#include "wifilog.h"
#include "wifisavedmodel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

// The stored Wi-Fi profiles, from libnm's copy (kept current by its signals): no bus call. A
// profile this page sent for deletion is never shown nor used again, though NetworkManager may
// list it a little longer.
class WifiSavedProfiles : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows the stored profiles, and reads them now.
    void start();
    // Reloads `ssids` and `connections`; `done` (optional) runs at once, with false when a
    // profile could not be read.
    void load(std::function<void(bool)> done = {});
    QStringList ssids() const { return m_ssids; }
    QHash<QString, QString> connections() const { return m_connections; }
    // The same rows for the view, keyed by profile.
    WifiSavedModel *model() { return &m_model; }

    // The stored profile a join of this network uses: the one listed for it, or (before the
    // first reload, or added since the last) the newest in libnm's copy; never one being
    // deleted. Empty when there is none.
    QString storedProfile(const QString &ssid) const;
    // A stored profile's "key-mgmt" from libnm's copy; empty without a security section.
    static QString keyMgmt(const QString &profile);
    bool isDeleting(const QString &profile) const { return m_deleting.contains(profile); }
    // Deletes one profile (the outcome is not awaited).
    void remove(const QString &profile);
    // Deletes every stored profile of the network, not only the listed one: an older one would
    // bring the network back with a stale password. A refusal lists it again.
    void forget(const QString &ssid);

signals:
    void changed();
    void forgetRefused(const QString &ssid);

private:
    QStringList m_ssids;
    QHash<QString, QString> m_connections;
    QSet<QString> m_deleting;
    QList<WifiSavedModel::Row> m_rows;
    WifiSavedModel m_model;
    QPointer<QObject> m_watch;
    WifiLog m_log;
};
