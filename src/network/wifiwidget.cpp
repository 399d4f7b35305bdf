#include "wifiwidget.h"

#include "diagnostics.h"
#include "networkmanagersetting.h"
#include "nmoperations.h"
#include "wifipasssheet.h"

#include <algorithm>
#include <memory>

namespace {
// NetworkManager's device and active-connection states the page acts on.
constexpr uint deviceDisconnected = 30;
constexpr uint devicePrepare = 40;
constexpr uint deviceNeedAuth = 60;
constexpr uint deviceActivated = 100;
constexpr uint deviceFailed = 120;
constexpr uint activeActivated = 2;

// Device state reasons (NMDeviceStateReason) a failed join is explained by.
constexpr uint reasonIpConfigUnavailable = 5;
constexpr uint reasonNoSecrets = 7;
constexpr uint reasonSupplicantDisconnect = 8;
constexpr uint reasonSupplicantFailed = 10;
constexpr uint reasonSupplicantTimeout = 11;
constexpr uint reasonDhcpFailed = 17;
constexpr uint reasonSsidNotFound = 53;

// Why a join failed, in the user's words.
QString reasonWords(uint reason)
{
    switch (reason) {
    case reasonSsidNotFound:
        return QStringLiteral("the network is out of range");
    case reasonIpConfigUnavailable:
    case reasonDhcpFailed:
        return QStringLiteral("no address from the network");
    case reasonNoSecrets:
    case reasonSupplicantDisconnect:
    case reasonSupplicantFailed:
        return QStringLiteral("wrong password");
    case reasonSupplicantTimeout:
        return QStringLiteral("the network did not answer");
    default:
        return QStringLiteral("the connection failed");
    }
}

const QString kWirelessType = QStringLiteral("802-11-wireless");
} // namespace

WifiWidget::WifiWidget(QObject *parent)
    : QObject(parent)
{
    m_joinLimit.setSingleShot(true);
    m_joinLimit.setInterval(joinLimitMs);
    QObject::connect(&m_joinLimit, &QTimer::timeout, this, [this] {
        if (m_attempt)
            joinFailed(m_attempt->ssid, QStringLiteral("the network did not answer"),
                QStringLiteral("no outcome after %1 ms").arg(joinLimitMs));
    });
    findDevice();

    // The tasks run without a device too: it may appear later (NetworkManager restarting, a
    // driver loading late), and the page takes it up without being reopened.
    m_watch.setInterval(watchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, this, &WifiWidget::deviceWatch);
    m_refresh.setInterval(refreshIntervalMs);
    QObject::connect(&m_refresh, &QTimer::timeout, this, &WifiWidget::refresh);
    m_watch.start();
    m_refresh.start();
}

// Takes up the first wireless device, again whenever it changes: after NetworkManager restarted
// (new object paths, new objects) or when it appears after the page opened. What was read from
// the old device goes with it.
void WifiWidget::findDevice()
{
    const QString device = NmOperations::wirelessDevice();
    if (device == m_wifiDevice && (device.isEmpty() || NmOperations::watchIsCurrent(m_stateWatch)))
        return;
    const bool wasAvailable = isAvailable();
    delete m_stateWatch;
    m_wifiDevice = device;
    m_wireless = device;
    m_lastScan.reset();
    m_lastDeviceState = 0;
    if (m_attempt)
        joinFailed(m_attempt->ssid, QStringLiteral("the connection was interrupted"),
            QStringLiteral("the wireless device went away"));
    if (!m_accessPoints.isEmpty() || !m_availableNetworks.isEmpty()) {
        m_accessPoints.clear();
        m_availableNetworks.clear();
        m_availableModel.update({});
        emit availableChanged();
    }
    m_pairedConnection.clear();
    if (m_disconnecting) {
        m_disconnecting = false;
        emit disconnectingChanged();
    }
    if (m_pairedNetwork) {
        m_pairedNetwork.reset();
        emit pairedChanged();
    }
    if (!device.isEmpty()) {
        m_stateWatch = NmOperations::watchDeviceState(
            device, this, [this](uint newState, uint oldState, uint reason) {
                deviceStateChanged(newState, oldState, reason);
            });
        const QString active = NmOperations::deviceActiveConnection(device);
        if (!active.isEmpty() && NmOperations::deviceState(device) == deviceActivated
            && NmOperations::activeConnectionState(active) == activeActivated)
            setPairedNetwork(active);
    }
    if (wasAvailable != isAvailable())
        emit availableDeviceChanged();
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

// Every transition of the device, as libnm reports it. A rejected key shows as need-auth, which
// without a secret agent lasts a few milliseconds before failed with reason no-secrets: a 100 ms
// sample would miss it, so the join is followed here.
void WifiWidget::deviceStateChanged(uint newState, uint oldState, uint reason)
{
    Q_UNUSED(oldState);
    const bool joining = m_attempt && m_attempt->requested;
    if (joining && newState >= devicePrepare && newState <= deviceActivated)
        m_attempt->started = true;

    const bool rejected
        = newState == deviceNeedAuth || (newState == deviceFailed && reason == reasonNoSecrets);
    if (rejected && joining) {
        if (!m_attempt->rejected) {
            m_attempt->rejected = true;
            m_attempt->started = true;
            openReEntry(m_attempt->ssid, m_attempt->accessPoint, m_attempt->profile);
        }
    } else if (newState == deviceNeedAuth && !m_attempt) {
        // Not a join of this page's (a stored profile taken up by autoconnect, say).
        const QString accessPoint = NmOperations::activeAccessPoint(m_wireless);
        if (!accessPoint.isEmpty())
            openReEntry(
                NetworkManagerSetting::displaySsid(NmOperations::accessPoint(accessPoint).ssid),
                accessPoint,
                NmOperations::activeConnectionProfile(
                    NmOperations::deviceActiveConnection(m_wifiDevice)));
        else
            clearConnecting();
    }

    if (!joining || !m_attempt->started
        || (newState != deviceFailed && newState != deviceDisconnected))
        return;
    if (m_attempt->rejected) {
        // The re-entry sheet is the answer; the list is free again.
        report(QStringLiteral("join"),
            QStringLiteral("%1: key rejected (device state %2, reason %3)")
                .arg(m_attempt->ssid)
                .arg(newState)
                .arg(reason));
        endAttempt();
        return;
    }
    joinFailed(m_attempt->ssid, reasonWords(reason),
        QStringLiteral("device state %1, reason %2").arg(newState).arg(reason));
}

void WifiWidget::deviceWatch()
{
    findDevice();
    if (m_wifiDevice.isEmpty() || m_wireless.isEmpty())
        return;
    const uint state = NmOperations::deviceState(m_wifiDevice);
    if (state != m_lastDeviceState) {
        m_lastDeviceState = state;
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
    findDevice();
    if (m_wifiDevice.isEmpty() || m_wireless.isEmpty())
        return;
    // Disconnect is over when the device has no active connection, or another one than the panel
    // shows (autoconnect took one up meanwhile: the device watch builds its panel).
    const QString active = NmOperations::deviceActiveConnection(m_wifiDevice);
    if (m_disconnecting && (active.isEmpty() || active != m_pairedConnection)) {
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
    const std::optional<qint64> previous = m_lastScan;
    m_lastScan = last;
    NmOperations::requestScan(m_wireless, this, [this, previous](const NmReply<bool> &reply) {
        if (reply.ok()) {
            takeAccessPoints();
            return;
        }
        // No scan was started, so "LastScan" will not move: the next refresh asks again.
        m_lastScan = previous;
        report(QStringLiteral("scan"), reply.errorText());
    });
}

void WifiWidget::setListHeld(bool held)
{
    if (held == m_listHeld)
        return;
    m_listHeld = held;
    emit listHeldChanged();
    if (!held && m_takePending)
        takeAccessPoints();
}

void WifiWidget::takeAccessPoints()
{
    // Rows never move under the user's finger, nor while a password is typed for one of them.
    if (m_passwordSheet || m_listHeld) {
        m_takePending = true;
        return;
    }
    m_takePending = false;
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
            WifiAccessPoint::securityOf(entry.info.wpaFlags, entry.info.rsnFlags),
            entry.info.ssid });
    }
    if (paths == m_accessPoints && rows == m_availableNetworks)
        return;
    m_accessPoints = paths;
    m_availableNetworks = rows;
    QList<WifiNetworkModel::Row> modelRows;
    for (int i = 0; i < paths.size(); ++i)
        modelRows.append({ paths.at(i), rows.at(i).name,
            WifiAccessPoint::barsIcon(rows.at(i).strength), rows.at(i).secured });
    m_availableModel.update(modelRows);
    emit availableChanged();
}

void WifiWidget::loadSavedNetworks(std::function<void(bool)> done)
{
    if (m_loading) {
        if (done)
            done(false);
        return;
    }
    QStringList profiles;
    const QStringList listed = NmOperations::connections();
    // Profiles this page deleted stay hidden while NetworkManager still lists them.
    m_deleting.intersect(QSet<QString>(listed.begin(), listed.end()));
    for (const QString &profile : listed) {
        if (!m_deleting.contains(profile))
            profiles.append(profile);
    }

    // The new map is filled aside and taken when the reload is over: a tap during the reload
    // still finds the saved networks (and does not treat one as new).
    struct Run
    {
        QHash<QString, QString> connections;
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
        if (run->failed) {
            for (auto it = run->connections.cbegin(); it != run->connections.cend(); ++it)
                m_savedConnections.insert(it.key(), it.value());
        } else {
            m_savedConnections = run->connections;
        }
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
                            run->connections.insert(record.value->wireless.ssid, profile);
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
        || (NmOperations::activeConnectionAddress(activeConnection).isEmpty()
            && NmOperations::activeConnectionAddress6(activeConnection).isEmpty()))
        return;
    m_pairing = true;
    NmOperations::getSettings(
        profile, this, [this, activeConnection](const NmReply<NmSettingsDict> &reply) {
            m_pairing = false;
            if (!reply.ok()) {
                report(QStringLiteral("current network"), reply.errorText());
                return;
            }
            // A network without IPv4 (IPv6 only) gets its panel without the "Ip" row; with no
            // address at all the device watch tries again.
            const QString address = NmOperations::activeConnectionAddress(activeConnection);
            if (address.isEmpty()
                && NmOperations::activeConnectionAddress6(activeConnection).isEmpty())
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
            // Another connection taken up while Disconnect was under way (autoconnect): that
            // disconnect is over, and the button is free for the new one.
            if (m_disconnecting && activeConnection != m_pairedConnection) {
                m_disconnecting = false;
                emit disconnectingChanged();
            }
            m_pairedConnection = activeConnection;
            const QString ssid = record.value->wireless.ssid;
            if (m_pairedNetwork && m_pairedNetwork->ssid == ssid)
                return;
            const bool wasConnecting = m_connectingSsid.has_value();
            m_connectingSsid.reset();
            m_attempt.reset();
            m_joinLimit.stop();
            m_pairedNetwork = PairedNetwork { ssid,
                { { QStringLiteral("Signals"), QStringLiteral("network_wifi"),
                      QString::number(signal) },
                    security } };
            if (!address.isEmpty())
                m_pairedNetwork->rows.append(
                    { QStringLiteral("Ip"), QStringLiteral("public"), address });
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
    if (row.ssid.isEmpty()) {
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
    startAttempt(row.name, accessPoint);

    bool saved = m_savedConnections.contains(row.name);
    if (!saved) {
        // Before the first reload, or a profile added since the last one: the local copy knows.
        for (const QString &profile : NmOperations::wifiProfilesWithSsid(row.name))
            saved = saved || !m_deleting.contains(profile);
    }
    if (saved) {
        connect(row.name, accessPoint, true);
    } else if (row.secured) {
        const QString ssid = row.name;
        wifiPassBottomSheet(
            ssid, [this] { endAttempt(); },
            [this, ssid, accessPoint](const QString &text) {
                if (m_passwordSheet)
                    m_passwordSheet->close();
                connect(ssid, accessPoint, false, text);
            });
    } else {
        connect(row.name, accessPoint);
    }
}

void WifiWidget::startAttempt(const QString &ssid, const QString &accessPoint)
{
    m_attempt = Attempt { ssid, accessPoint };
    m_joinLimit.start();
    if (m_connectingSsid == ssid)
        return;
    m_connectingSsid = ssid;
    emit connectingChanged();
}

void WifiWidget::endAttempt()
{
    m_attempt.reset();
    m_joinLimit.stop();
    clearConnecting();
}

// A join that failed: the user gets the reason in words, the diagnostic line the raw one.
void WifiWidget::joinFailed(const QString &ssid, const QString &words, const QString &raw)
{
    Diagnostics::line(QStringLiteral("wifi: could not join %1: %2").arg(ssid, raw));
    endAttempt();
    emit snackBar(QStringLiteral("Could not join %1: %2").arg(ssid, words));
}

void WifiWidget::clearConnecting()
{
    if (!m_connectingSsid)
        return;
    m_connectingSsid.reset();
    emit connectingChanged();
}

void WifiWidget::connect(const QString &ssid, const QString &accessPointTapped, bool exists,
    const std::optional<QString> &password, const QString &rejectedProfile)
{
    // An access point gone since it was listed: NetworkManager picks one with the profile's SSID.
    const QString accessPoint = NmOperations::accessPoint(accessPointTapped).found
        ? accessPointTapped
        : NmOperations::noObject;
    startAttempt(ssid, accessPointTapped);
    if (exists) {
        QString profile = m_savedConnections.value(ssid);
        if (profile.isEmpty()) {
            // A reload may have emptied the map just now: the local copy still knows.
            const QStringList stored = NmOperations::wifiProfilesWithSsid(ssid);
            profile = stored.isEmpty() ? QString() : stored.constLast();
        }
        if (!profile.isEmpty()) {
            m_attempt->profile = profile;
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
    NmOperations::addConnection(record.ser(), this,
        [this, ssid, accessPoint, rejectedProfile](const NmReply<QString> &reply) {
            if (!m_attempt || m_attempt->ssid != ssid)
                return; // given up meanwhile
            if (!reply.ok()) {
                const bool badKey = reply.errorName.endsWith(QStringLiteral(".InvalidProperty"))
                    && reply.errorMessage.contains(QStringLiteral("psk"));
                joinFailed(ssid,
                    badKey ? QStringLiteral("the password must be 8 to 63 characters")
                           : QStringLiteral("NetworkManager did not accept the network"),
                    reply.errorText());
                return;
            }
            m_attempt->profile = *reply.value;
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
    if (m_attempt)
        m_attempt->requested = true;
    const QString ssid = m_attempt ? m_attempt->ssid : QString();
    NmOperations::activateConnection(
        profile, m_wifiDevice, accessPoint, this, [this, ssid](const NmReply<QString> &reply) {
            if (reply.ok() || !m_attempt || m_attempt->ssid != ssid)
                return;
            joinFailed(ssid, QStringLiteral("the network is not available"), reply.errorText());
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

void WifiWidget::openReEntry(
    const QString &ssid, const QString &accessPoint, const QString &rejected)
{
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
        NmOperations::deleteConnection(
            profile, this, [this, ssid, profile](const NmReply<bool> &reply) {
                if (reply.ok())
                    return;
                // Still stored: it is listed again, and the user is told.
                Diagnostics::line(
                    QStringLiteral("wifi: could not forget %1: %2").arg(ssid, reply.errorText()));
                m_deleting.remove(profile);
                emit snackBar(QStringLiteral("Could not forget %1").arg(ssid));
                loadSavedNetworks();
            });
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
