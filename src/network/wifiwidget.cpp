#include "wifiwidget.h"

#include "diagnostics.h"
#include "networkmanagersetting.h"
#include "nmoperations.h"
#include "wifipasssheet.h"

#include <algorithm>
#include <memory>

namespace {
// NetworkManager's device and active-connection states the page acts on.
constexpr uint deviceNeedAuth = 60;
constexpr uint deviceActivated = 100;
constexpr uint activeActivated = 2;

const QString kWirelessType = QStringLiteral("802-11-wireless");
} // namespace

WifiWidget::WifiWidget(QObject *parent)
    : QObject(parent)
{
    m_wifiDevice = NmOperations::wirelessDevice();
    m_wireless = m_wifiDevice;
    if (m_wifiDevice.isEmpty())
        return;

    const QString active = NmOperations::deviceActiveConnection(m_wifiDevice);
    if (!active.isEmpty() && NmOperations::deviceState(m_wifiDevice) == deviceActivated
        && NmOperations::activeConnectionState(active) == activeActivated)
        setPairedNetwork(active);

    m_watch.setInterval(watchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, this, &WifiWidget::deviceWatch);
    m_refresh.setInterval(refreshIntervalMs);
    QObject::connect(&m_refresh, &QTimer::timeout, this, &WifiWidget::refresh);
    m_watch.start();
    m_refresh.start();
}

WifiWidget::~WifiWidget() = default;

void WifiWidget::setSelectedTab(int tab)
{
    if (tab == m_selectedTab || tab < 0 || tab > 1)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

QVariantList WifiWidget::availableNetworksList() const
{
    QVariantList rows;
    for (const AvailableNetwork &network : m_availableNetworks) {
        rows.append(QVariantMap {
            { QStringLiteral("name"), network.name },
            { QStringLiteral("strength"), network.strength },
            { QStringLiteral("secured"), network.secured },
            { QStringLiteral("icon"), WifiAccessPoint::barsIcon(network.strength) },
        });
    }
    return rows;
}

QVariantList WifiWidget::pairedRows() const
{
    QVariantList rows;
    if (!m_pairedNetwork)
        return rows;
    for (const StatusRow &row : m_pairedNetwork->rows) {
        rows.append(QVariantMap {
            { QStringLiteral("first"), row.label },
            { QStringLiteral("second"),
                QVariantMap { { QStringLiteral("first"), row.icon },
                    { QStringLiteral("second"), row.value } } },
        });
    }
    return rows;
}

// A failure that repeats on every poll is printed once, until it changes.
void WifiWidget::report(const QString &what, const QString &error)
{
    if (m_lastReported.value(what) == error)
        return;
    m_lastReported.insert(what, error);
    Diagnostics::line(QStringLiteral("wifi: %1: %2").arg(what, error));
}

void WifiWidget::deviceWatch()
{
    if (m_wifiDevice.isEmpty() || m_wireless.isEmpty())
        return;
    const uint state = NmOperations::deviceState(m_wifiDevice);
    if (state != m_lastDeviceState) {
        m_lastDeviceState = state;
        if (state == deviceNeedAuth) {
            const QString accessPoint = NmOperations::activeAccessPoint(m_wireless);
            if (!accessPoint.isEmpty())
                openReEntry(accessPoint);
            else if (m_connectingSsid)
                clearConnecting();
        }
        return;
    }
    if (state != deviceActivated)
        return;
    const QString active = NmOperations::deviceActiveConnection(m_wifiDevice);
    if (!active.isEmpty() && NmOperations::activeConnectionState(active) == activeActivated
        && active != m_pairedConnection)
        setPairedNetwork(active);
}

void WifiWidget::refresh()
{
    loadSavedNetworks();
    if (m_wifiDevice.isEmpty() || m_wireless.isEmpty())
        return;
    if (m_disconnecting && NmOperations::deviceActiveConnection(m_wifiDevice).isEmpty()) {
        m_disconnecting = false;
        m_pairedNetwork.reset();
        m_pairedConnection.clear();
        emit disconnectingChanged();
        emit pairedChanged();
    }
    // No scan while the panel is shown, nor while a password is typed (the list stays put under
    // the user's finger).
    if (m_pairedNetwork || m_passwordSheet)
        return;
    const qint64 last = NmOperations::lastScan(m_wireless);
    if (m_lastScan && last != -1 && last <= *m_lastScan)
        return; // the previous scan has not finished
    m_lastScan = last;
    NmOperations::requestScan(m_wireless, this, [this](const NmReply<bool> &reply) {
        if (reply.ok())
            takeAccessPoints();
    });
}

void WifiWidget::takeAccessPoints()
{
    if (m_passwordSheet)
        return;
    struct Entry
    {
        QString path;
        NmAccessPointInfo info;
    };
    QList<Entry> entries;
    for (const QString &path : NmOperations::accessPoints(m_wireless))
        entries.append({ path, NmOperations::accessPoint(path) });
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.info.strength > b.info.strength; });

    QStringList paths;
    QList<AvailableNetwork> rows;
    for (const Entry &entry : entries) {
        const QString name = NetworkManagerSetting::displaySsid(entry.info.ssid);
        paths.append(entry.path);
        rows.append({ name.isEmpty() ? QStringLiteral("hidden") : name, entry.info.strength,
            WifiAccessPoint::isSecured(entry.info.wpaFlags, entry.info.rsnFlags),
            WifiAccessPoint::securityOf(entry.info.wpaFlags, entry.info.rsnFlags) });
    }
    if (paths == m_accessPoints && rows == m_availableNetworks)
        return;
    m_accessPoints = paths;
    m_availableNetworks = rows;
    emit availableChanged();
}

void WifiWidget::loadSavedNetworks(std::function<void(bool)> done)
{
    if (m_loading) {
        if (done)
            done(false);
        return;
    }
    m_savedConnections.clear();
    QStringList profiles;
    const QStringList listed = NmOperations::connections();
    // Profiles this page deleted stay hidden while NetworkManager still lists them.
    m_deleting.intersect(QSet<QString>(listed.begin(), listed.end()));
    for (const QString &profile : listed) {
        if (!m_deleting.contains(profile))
            profiles.append(profile);
    }

    struct Run
    {
        QList<std::optional<QString>> yielded;
        int remaining = 0;
        bool failed = false;
        std::function<void(bool)> done;
    };
    auto run = std::make_shared<Run>();
    run->yielded.resize(profiles.size());
    run->remaining = int(profiles.size());
    run->done = std::move(done);

    auto finish = [this, run] {
        m_loading = false;
        if (!run->failed) {
            QStringList ssids;
            for (const auto &ssid : run->yielded) {
                if (ssid)
                    ssids.append(*ssid);
            }
            if (ssids != m_savedNetworks) {
                m_savedNetworks = ssids;
                emit savedChanged();
            }
        }
        if (run->done)
            run->done(!run->failed);
    };
    if (profiles.isEmpty()) {
        finish();
        return;
    }
    m_loading = true;
    for (int i = 0; i < profiles.size(); ++i) {
        const QString profile = profiles.at(i);
        NmOperations::getSettings(
            profile, this, [this, run, i, profile, finish](const NmReply<NmSettingsDict> &reply) {
                if (!reply.ok()) {
                    run->failed = true;
                    report(QStringLiteral("saved networks"), reply.errorText());
                } else if (const NmSettingsGroup *group
                    = NmSettings::group(*reply.value, QStringLiteral("connection"))) {
                    const QVariant *type = NmSettings::value(*group, QStringLiteral("type"));
                    if (type && type->toString() == kWirelessType) {
                        // Listed even when the SSID is not UTF-8 (shown with replacement
                        // characters), so one odd profile cannot freeze the list.
                        const auto record = NetworkManagerSetting::de(
                            *reply.value, NetworkManagerSetting::SsidDecoding::Lossy);
                        if (record.value) {
                            m_savedConnections.insert(record.value->wireless.ssid, profile);
                            run->yielded[i] = record.value->wireless.ssid;
                        } else {
                            run->failed = true;
                            report(QStringLiteral("saved networks"), record.error);
                        }
                    }
                }
                if (--run->remaining == 0)
                    finish();
            });
    }
}

void WifiWidget::setPairedNetwork(const QString &activeConnection)
{
    if (m_pairing)
        return;
    const QString profile = NmOperations::activeConnectionProfile(activeConnection);
    // Without an address there is no panel yet; the local copy tells without a bus call.
    if (profile.isEmpty() || m_deleting.contains(profile)
        || NmOperations::activeConnectionAddress(activeConnection).isEmpty())
        return;
    m_pairing = true;
    NmOperations::getSettings(
        profile, this, [this, activeConnection](const NmReply<NmSettingsDict> &reply) {
            m_pairing = false;
            if (!reply.ok()) {
                report(QStringLiteral("current network"), reply.errorText());
                return;
            }
            const QString address = NmOperations::activeConnectionAddress(activeConnection);
            if (address.isEmpty())
                return;
            // A network joined by bytes that are not UTF-8 still gets its panel.
            const auto record = NetworkManagerSetting::de(
                *reply.value, NetworkManagerSetting::SsidDecoding::Lossy);
            if (!record.value) {
                report(QStringLiteral("current network"), record.error);
                return;
            }
            const QString accessPoint = NmOperations::activeAccessPoint(m_wireless);
            if (accessPoint.isEmpty())
                return;
            const uint signal = NmOperations::accessPoint(accessPoint).strength;
            StatusRow security { QStringLiteral("Security"), QStringLiteral("remove_moderator"),
                QStringLiteral("None") };
            if (record.value->security) {
                if (!record.value->security->keyMgmt)
                    return;
                security.icon = QStringLiteral("shield");
                security.value = *record.value->security->keyMgmt;
            }
            m_pairedConnection = activeConnection;
            const QString ssid = record.value->wireless.ssid;
            if (m_pairedNetwork && m_pairedNetwork->ssid == ssid)
                return;
            const bool wasConnecting = m_connectingSsid.has_value();
            m_connectingSsid.reset();
            m_pairedNetwork = PairedNetwork { ssid,
                { { QStringLiteral("Signals"), QStringLiteral("network_wifi"),
                      QString::number(signal) },
                    security, { QStringLiteral("Ip"), QStringLiteral("public"), address } } };
            if (wasConnecting)
                emit connectingChanged();
            emit pairedChanged();
        });
}

void WifiWidget::tapAvailable(int index)
{
    if (m_connectingSsid || index < 0 || index >= m_availableNetworks.size()
        || index >= m_accessPoints.size())
        return;
    const AvailableNetwork row = m_availableNetworks.at(index);
    const QString accessPoint = m_accessPoints.at(index);
    if (NmOperations::accessPoint(accessPoint).found
        && NmOperations::accessPoint(accessPoint).ssid.isEmpty()) {
        // Its name is not broadcast, and a profile cannot be made without one.
        emit snackBar(QStringLiteral("This network does not show its name and cannot be joined "
                                     "from this list"));
        return;
    }
    if (row.security == WifiAccessPoint::Security::Enterprise) {
        emit snackBar(QStringLiteral("%1 needs a sign-in (802.1X) that this device does not offer")
                          .arg(row.name));
        return;
    }
    m_connectingSsid = row.name;
    emit connectingChanged();

    if (m_savedConnections.contains(row.name)) {
        connect(row.name, accessPoint, true);
    } else if (row.secured) {
        const QString ssid = row.name;
        wifiPassBottomSheet(
            ssid, [this] { clearConnecting(); },
            [this, ssid, accessPoint](const QString &text) {
                if (m_passwordSheet)
                    m_passwordSheet->close();
                connect(ssid, accessPoint, false, text);
            });
    } else {
        connect(row.name, accessPoint);
    }
}

void WifiWidget::clearConnecting()
{
    if (!m_connectingSsid)
        return;
    m_connectingSsid.reset();
    emit connectingChanged();
}

void WifiWidget::connect(const QString &ssid, const QString &accessPoint, bool exists,
    const std::optional<QString> &password, const QString &rejectedProfile)
{
    if (exists) {
        QString profile = m_savedConnections.value(ssid);
        if (profile.isEmpty()) {
            // A reload may have emptied the map just now: the local copy still knows.
            const QStringList stored = NmOperations::wifiProfilesWithSsid(ssid);
            profile = stored.isEmpty() ? QString() : stored.constLast();
        }
        if (!profile.isEmpty()) {
            activate(profile, accessPoint);
            return;
        }
    }

    const NmAccessPointInfo info = NmOperations::accessPoint(accessPoint);
    NetworkManagerSetting record = password ? NetworkManagerSetting(ssid, *password)
                                            : NetworkManagerSetting::unprotected(ssid);
    // The access point's own bytes, also when they are not UTF-8: never a rewritten name.
    if (info.found)
        record.setSsidBytes(info.ssid);
    if (record.security)
        record.security->keyMgmt = WifiAccessPoint::keyMgmtFor(
            WifiAccessPoint::securityOf(info.wpaFlags, info.rsnFlags));
    NmOperations::addConnection(
        record.ser(), this, [this, accessPoint, rejectedProfile](const NmReply<QString> &reply) {
            if (!reply.ok()) {
                emit snackBar(reply.errorText());
                clearConnecting();
                return;
            }
            // The profile holding the rejected password goes, or the next tap would use it again.
            if (!rejectedProfile.isEmpty() && rejectedProfile != *reply.value) {
                m_deleting.insert(rejectedProfile);
                NmOperations::deleteConnection(rejectedProfile, this, [](const NmReply<bool> &) {});
            }
            activate(*reply.value, accessPoint);
        });
}

void WifiWidget::activate(const QString &profile, const QString &accessPoint)
{
    NmOperations::activateConnection(
        profile, m_wifiDevice, accessPoint, this, [this](const NmReply<QString> &reply) {
            if (reply.ok())
                return;
            emit snackBar(reply.errorText());
            clearConnecting();
        });
}

WifiPassSheet *WifiWidget::wifiPassBottomSheet(const QString &ssid, std::function<void()> onClose,
    std::function<void(const QString &)> onConnect, bool reEnterPassword)
{
    if (m_passwordSheet) {
        // One sheet at a time: the older one goes as if dismissed.
        m_passwordSheet->sheetClosed();
    }
    auto *sheet
        = new WifiPassSheet(ssid, std::move(onClose), std::move(onConnect), reEnterPassword, this);
    QObject::connect(sheet, &WifiPassSheet::finished, this, [this, sheet] {
        if (m_passwordSheet == sheet) {
            m_passwordSheet = nullptr;
            emit passwordSheetChanged();
        }
        sheet->deleteLater();
    });
    m_passwordSheet = sheet;
    emit passwordSheetChanged();
    return sheet;
}

void WifiWidget::openReEntry(const QString &accessPoint)
{
    const QString ssid
        = NetworkManagerSetting::displaySsid(NmOperations::accessPoint(accessPoint).ssid);
    const QString rejected
        = NmOperations::activeConnectionProfile(NmOperations::deviceActiveConnection(m_wifiDevice));
    wifiPassBottomSheet(
        ssid, [] {},
        [this, ssid, accessPoint, rejected](const QString &text) {
            if (m_passwordSheet)
                m_passwordSheet->close();
            connect(ssid, accessPoint, false, text, rejected);
        },
        true);
}

void WifiWidget::tapSaved(int index)
{
    if (index >= 0 && index < m_savedNetworks.size())
        forgetNetwork(m_savedNetworks.at(index));
}

void WifiWidget::forgetPaired()
{
    if (m_pairedNetwork)
        forgetNetwork(m_pairedNetwork->ssid);
}

void WifiWidget::forgetNetwork(const QString &ssid)
{
    if (m_forgettingSsid)
        return;
    m_forgettingSsid = ssid;
    emit forgettingChanged();
    emit forgetConfirmationRequested(QStringLiteral("Remove ") + ssid,
        QStringLiteral("Are you sure you want to forget ") + ssid);
}

void WifiWidget::confirmForget()
{
    if (!m_forgettingSsid)
        return;
    const QString ssid = *m_forgettingSsid;
    // Every stored profile of this network goes, not only the one the map holds: an older one
    // would bring the network back with a stale password.
    QStringList profiles;
    if (m_savedConnections.contains(ssid))
        profiles.append(m_savedConnections.take(ssid));
    for (const QString &profile : NmOperations::wifiProfilesWithSsid(ssid)) {
        if (!profiles.contains(profile))
            profiles.append(profile);
    }
    for (const QString &profile : profiles) {
        m_deleting.insert(profile);
        NmOperations::deleteConnection(profile, this, [](const NmReply<bool> &) {});
    }

    const bool wasPaired = m_pairedNetwork.has_value();
    if (wasPaired) {
        m_pairedConnection.clear();
        m_pairedNetwork.reset();
    }
    m_forgettingSsid.reset();
    m_savedNetworks.removeAll(ssid);
    emit forgettingChanged();
    emit savedChanged();
    if (wasPaired)
        emit pairedChanged();
}

void WifiWidget::forgetClosed()
{
    if (!m_forgettingSsid)
        return;
    m_forgettingSsid.reset();
    emit forgettingChanged();
}

void WifiWidget::disconnect()
{
    if (m_pairedConnection.isEmpty() || m_disconnecting)
        return;
    m_disconnecting = true;
    emit disconnectingChanged();
    if (NmOperations::activeConnectionState(m_pairedConnection) == activeActivated)
        NmOperations::disconnectDevice(m_wifiDevice, this, [](const NmReply<bool> &) {});
}
