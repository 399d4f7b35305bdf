#include "wifiwidget.h"

#include "diagnostics.h"
#include "joinattempt.h"
#include "networkmanagersetting.h"
#include "nmnumbers.h"
#include "nmoperations.h"
#include "wifipasssheet.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {
// A watch may be dropped from inside its own callback: it goes once that has returned, and its
// pointer is cleared at once.
void dropWatch(QPointer<QObject> &watch)
{
    if (watch)
        watch->deleteLater();
    watch = nullptr;
}

// Why a join failed, in the user's words.
QString reasonWords(uint reason)
{
    switch (reason) {
    case NmReason::SsidNotFound:
        return QStringLiteral("the network is out of range");
    case NmReason::IpConfigUnavailable:
    case NmReason::DhcpFailed:
        return QStringLiteral("no address from the network");
    case NmReason::NoSecrets:
    case NmReason::SupplicantDisconnect:
        return QStringLiteral("wrong password");
    case NmReason::SupplicantFailed:
        return QStringLiteral("the Wi-Fi hardware stopped responding");
    case NmReason::SupplicantTimeout:
        return QStringLiteral("the network did not answer");
    default:
        return QStringLiteral("the connection failed");
    }
}

// Why the device dropped out of a join (it went unavailable or unmanaged), in the user's words.
QString deviceGoneWords(uint deviceState, uint reason)
{
    if (!NmOperations::wirelessEnabled())
        return QStringLiteral("Wi-Fi is off");
    if (reason == NmReason::SupplicantFailed)
        return QStringLiteral("the Wi-Fi hardware stopped responding");
    if (deviceState == NmDeviceState::Unmanaged)
        return QStringLiteral("the Wi-Fi device was taken out of use");
    return QStringLiteral("the Wi-Fi device is not available");
}

const QString kWirelessType = QStringLiteral("802-11-wireless");

// A stored profile's key management from libnm's copy; empty without a security section.
QString storedKeyMgmt(const QString &profile)
{
    const std::optional<NmSettingsDict> settings = NmOperations::localSettings(profile);
    const NmSettingsGroup *group = settings
        ? NmSettings::group(*settings, QStringLiteral("802-11-wireless-security"))
        : nullptr;
    const QVariant *keyMgmt
        = group ? NmSettings::value(*group, QStringLiteral("key-mgmt")) : nullptr;
    return keyMgmt ? keyMgmt->toString() : QString();
}
} // namespace

WifiWidget::WifiWidget(QObject *parent)
    : QObject(parent)
{
    m_joinLimit.setSingleShot(true);
    m_joinLimit.setInterval(joinLimitMs);
    QObject::connect(&m_joinLimit, &QTimer::timeout, this, [this] {
        if (m_attempt)
            joinFailed(m_attempt->ssid(), QStringLiteral("the network did not answer"),
                QStringLiteral("no outcome after %1 ms").arg(m_joinLimit.interval()));
    });
    // Devices coming and going (a driver loading late, NetworkManager restarting) and the stored
    // profiles are followed through libnm's signals; so is the device itself once found.
    m_devicesWatch = NmOperations::watchDevices(this, [this] { deviceWatch(); });
    m_profilesWatch = NmOperations::watchProfiles(this, [this] { loadSavedNetworks(); });
    deviceWatch();
    loadSavedNetworks();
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
    dropWatch(m_stateWatch);
    m_wifiDevice = device;
    m_wireless = device;
    dropWatch(m_connectionWatch);
    dropWatch(m_accessPointWatch);
    dropWatch(m_candidateWatch);
    m_candidate.clear();
    m_scanned = false;
    m_scanWanted = false;
    if (m_attempt)
        joinFailed(m_attempt->ssid(), QStringLiteral("the connection was interrupted"),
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
        m_connectionWatch
            = NmOperations::watchDeviceConnection(device, this, [this] { deviceWatch(); });
        m_accessPointWatch = NmOperations::watchAccessPoints(device, this, [this] {
            if (m_scanned)
                takeAccessPoints();
        });
        followCandidate();
        // NetworkManager scans by itself from then on; the page asks once, and again only at the
        // user's refresh.
        scan();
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
// sample would miss it. A join of the page's own judges the transitions itself (only those of its
// own active connection count); this handles the rest.
void WifiWidget::deviceStateChanged(uint newState, uint oldState, uint reason)
{
    // A scan refused while the device was unavailable is asked again once it is available.
    if (m_scanWanted && newState >= NmDeviceState::Disconnected
        && oldState < NmDeviceState::Disconnected)
        scan();
    deviceWatch();
    if (m_attempt) {
        m_attempt->deviceChanged(newState, reason);
        return;
    }
    // Without a reason it is NetworkManager fetching the stored key, not a refused one.
    if (newState != NmDeviceState::NeedAuth || reason == 0)
        return;
    // Not a join of this page's (a stored profile taken up by autoconnect, say).
    const QString accessPoint = NmOperations::activeAccessPoint(m_wireless);
    if (!accessPoint.isEmpty())
        openReEntry(NetworkManagerSetting::displaySsid(NmOperations::accessPoint(accessPoint).ssid),
            accessPoint,
            NmOperations::activeConnectionProfile(
                NmOperations::deviceActiveConnection(m_wifiDevice)));
    else
        clearConnecting();
}

void WifiWidget::keyRejected(JoinAttempt *attempt)
{
    if (attempt != m_attempt || attempt->rejected)
        return;
    attempt->rejected = true;
    openReEntry(attempt->ssid(), attempt->accessPoint(), attempt->profile);
}

// The attempt's active connection is gone: a key the network refused opens the re-entry sheet,
// anything else is told in words. A profile this attempt added goes with a failed first join, so
// the next tap asks for the password again instead of repeating the failure.
void WifiWidget::joinEnded(JoinAttempt *attempt, uint deviceState, uint reason)
{
    if (attempt != m_attempt)
        return;
    const QString raw = QStringLiteral("device state %1, reason %2").arg(deviceState).arg(reason);
    bool rejectedKey = attempt->rejected || reason == NmReason::NoSecrets;
    if (!rejectedKey
        && (reason == NmReason::SsidNotFound || reason == NmReason::SupplicantTimeout)) {
        // NetworkManager 1.42 adds SAE to WPA-PSK profiles; a wrong key then fails SAE before
        // association, and after the supplicant's timeout the network counts as not found. It
        // was in range if it was heard well when tapped and is still listed.
        const NmAccessPointInfo seen = attempt->accessPointSeen();
        const NmAccessPointInfo now = NmOperations::accessPoint(attempt->accessPoint());
        rejectedKey = seen.found && (seen.rsnFlags & NmApFlags::KeyMgmtSae)
            && seen.strength >= usableStrength && now.found
            && NmOperations::accessPoints(m_wireless).contains(attempt->accessPoint());
    }
    const bool wasNew = attempt->newProfile;
    dropNewProfile(attempt);
    if (deviceState <= NmDeviceState::Unavailable) {
        joinFailed(attempt->ssid(), deviceGoneWords(deviceState, reason), raw);
        return;
    }
    if (rejectedKey) {
        report(QStringLiteral("join"),
            QStringLiteral("%1: key rejected (%2)").arg(attempt->ssid(), raw));
        const bool sheetOpen = attempt->rejected;
        const QString ssid = attempt->ssid();
        const QString accessPoint = attempt->accessPoint();
        const QString profile = wasNew ? QString() : attempt->profile;
        endAttempt();
        if (!sheetOpen)
            openReEntry(ssid, accessPoint, profile);
        return;
    }
    joinFailed(attempt->ssid(), reasonWords(reason), raw);
}

NmAccessPointInfo WifiWidget::heardAccessPoint(const QString &accessPoint) const
{
    const NmAccessPointInfo now = NmOperations::accessPoint(accessPoint);
    return now.found ? now : m_heard.value(accessPoint);
}

void WifiWidget::dropNewProfile(JoinAttempt *attempt)
{
    if (!attempt->newProfile || attempt->profile.isEmpty())
        return;
    m_deleting.insert(attempt->profile);
    NmOperations::deleteConnection(attempt->profile, this, [](const CallResult<bool> &) {});
    attempt->newProfile = false;
}

// What the device's signals call: a device that came or went, the panel's connection taken up
// once it is activated with an address, and the end of a Disconnect.
void WifiWidget::deviceWatch()
{
    if (const bool off = !NmOperations::wirelessEnabled(); off != m_radioOff) {
        m_radioOff = off;
        emit radioOffChanged();
    }
    findDevice();
    if (m_wifiDevice.isEmpty() || m_wireless.isEmpty())
        return;
    followCandidate();
    const QString active = NmOperations::deviceActiveConnection(m_wifiDevice);
    // Disconnect is over when the device has no active connection, or another one than the panel
    // shows (autoconnect took one up meanwhile: its panel follows).
    if (m_disconnecting && (active.isEmpty() || active != m_pairedConnection)) {
        // NetworkManager blocks autoconnect on the device after a user's Disconnect until the
        // next join by hand: without a word the device would seem to be back online shortly.
        if (active.isEmpty() && m_pairedNetwork)
            emit snackBar(QStringLiteral("Disconnected from %1. The device stays offline until "
                                         "you join a network.")
                              .arg(m_pairedNetwork->ssid));
        m_disconnecting = false;
        m_pairedNetwork.reset();
        m_pairedConnection.clear();
        emit disconnectingChanged();
        emit pairedChanged();
    } else if (m_pairedNetwork && active.isEmpty()
        && NmOperations::deviceStateReason(m_wifiDevice) != NmReason::NewActivation) {
        // The device left the panel's network without the page (a disconnect from elsewhere,
        // the network gone): the panel goes with it rather than show a network the device left.
        // On its way to another activation the device passes through here too; that one's panel
        // replaces this one when it is up.
        m_pairedNetwork.reset();
        m_pairedConnection.clear();
        emit pairedChanged();
    }
    if (NmOperations::deviceState(m_wifiDevice) != NmDeviceState::Activated)
        return;
    if (!active.isEmpty() && NmOperations::activeConnectionState(active) == NmActiveState::Activated
        && active != m_pairedConnection)
        setPairedNetwork(active);
}

// The device's active connection is followed (state, addresses) until it has its panel: its
// address may come after it is activated.
void WifiWidget::followCandidate()
{
    const QString active = NmOperations::deviceActiveConnection(m_wifiDevice);
    if (active == m_candidate && (active.isEmpty() || m_candidateWatch))
        return;
    dropWatch(m_candidateWatch);
    m_candidate = active;
    if (!active.isEmpty())
        m_candidateWatch
            = NmOperations::watchActiveConnection(active, this, [this] { deviceWatch(); });
}

void WifiWidget::refresh()
{
    scan();
}

void WifiWidget::scan()
{
    if (m_wireless.isEmpty())
        return;
    if (m_scanRequested) {
        // One request at a time; a refresh meanwhile goes out when it is answered.
        m_scanAgain = true;
        return;
    }
    m_scanRequested = true;
    m_scanWanted = false;
    NmOperations::requestScan(m_wireless, this, [this](const CallResult<bool> &reply) {
        m_scanRequested = false;
        if (std::exchange(m_scanAgain, false))
            scan();
        if (reply.ok()) {
            m_scanned = true;
            takeAccessPoints();
            return;
        }
        // Asked again when the device becomes available (a refusal while it is not).
        m_scanWanted = true;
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
    // Rows are in order of bars, and keep their places within a bar from one scan to the next:
    // a drift of a few points would otherwise swap neighbours under a finger aimed at one of
    // them, and with many networks around some row crosses a bar at nearly every scan. A network
    // that is new, or has crossed a bar, goes before the first row of its bar it is stronger than.
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < m_accessPoints.size(); ++i)
        place.insert(m_accessPoints.at(i), i);
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.info.strength > b.info.strength; });
    QList<Entry> sorted;
    for (int bars = 4; bars >= 1; --bars) {
        QList<Entry> kept;
        QList<Entry> placed;
        for (const Entry &entry : std::as_const(entries)) {
            if (WifiAccessPoint::bars(entry.info.strength) != bars)
                continue;
            const auto at = place.constFind(entry.path);
            if (at != place.cend()
                && WifiAccessPoint::bars(m_availableNetworks.at(*at).strength) == bars)
                kept.append(entry);
            else
                placed.append(entry);
        }
        std::sort(kept.begin(), kept.end(),
            [&](const Entry &a, const Entry &b) { return place[a.path] < place[b.path]; });
        for (const Entry &entry : std::as_const(placed)) {
            const auto weaker = std::find_if(kept.begin(), kept.end(),
                [&](const Entry &k) { return k.info.strength < entry.info.strength; });
            kept.insert(weaker, entry);
        }
        sorted.append(kept);
    }
    entries = sorted;

    QStringList paths;
    QList<AvailableNetwork> rows;
    for (const Entry &entry : entries) {
        const QString name = NetworkManagerSetting::displaySsid(entry.info.ssid);
        paths.append(entry.path);
        rows.append({ name.isEmpty() ? QStringLiteral("hidden") : name, entry.info.strength,
            WifiAccessPoint::isSecured(entry.info.flags, entry.info.wpaFlags, entry.info.rsnFlags),
            WifiAccessPoint::securityOf(entry.info.flags, entry.info.wpaFlags, entry.info.rsnFlags),
            entry.info.ssid });
    }
    QHash<QString, NmAccessPointInfo> heard;
    for (const Entry &entry : std::as_const(entries))
        heard.insert(entry.path, entry.info);
    // The network being joined stays known after its access point has gone.
    if (m_attempt && m_heard.contains(m_attempt->accessPoint()))
        heard.insert(m_attempt->accessPoint(), m_heard.value(m_attempt->accessPoint()));
    m_heard = heard;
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

// The stored profiles come from libnm's copy (kept current by its signals): no bus call.
void WifiWidget::loadSavedNetworks(std::function<void(bool)> done)
{
    const QStringList listed = NmOperations::connections();
    // Profiles this page deleted stay hidden while NetworkManager still lists them.
    m_deleting.intersect(QSet<QString>(listed.begin(), listed.end()));
    QHash<QString, QString> connections;
    QStringList ssids;
    bool failed = false;
    for (const QString &profile : listed) {
        if (m_deleting.contains(profile))
            continue;
        const std::optional<NmSettingsDict> settings = NmOperations::localSettings(profile);
        const NmSettingsGroup *group
            = settings ? NmSettings::group(*settings, QStringLiteral("connection")) : nullptr;
        const QVariant *type = group ? NmSettings::value(*group, QStringLiteral("type")) : nullptr;
        if (!type || type->toString() != kWirelessType)
            continue;
        // Listed even when the SSID is not UTF-8 (shown with replacement characters); a profile
        // that cannot be read is skipped and told, never a reason to freeze the list.
        const auto record
            = NetworkManagerSetting::de(*settings, NetworkManagerSetting::SsidDecoding::Lossy);
        if (!record.value) {
            failed = true;
            report(QStringLiteral("saved networks"), record.error);
            continue;
        }
        connections.insert(record.value->wireless.ssid, profile);
        ssids.append(record.value->wireless.ssid);
    }
    m_savedConnections = connections;
    if (ssids != m_savedNetworks) {
        m_savedNetworks = ssids;
        emit savedChanged();
    }
    if (done)
        done(!failed);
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
        profile, this, [this, activeConnection](const CallResult<NmSettingsDict> &reply) {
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
            followPaired();
            // The page's own join is over once its connection has a panel, also when that is the
            // network the panel already shows. A panel for another connection (the one up when
            // the page opened) leaves a join under way alone.
            const bool ownJoin = m_attempt && m_attempt->activeConnection() == activeConnection;
            const bool wasConnecting = m_connectingSsid.has_value() && (ownJoin || !m_attempt);
            if (ownJoin) {
                QObject::disconnect(m_attempt, nullptr, this, nullptr);
                m_attempt->deleteLater();
                m_attempt = nullptr;
                m_joinLimit.stop();
            }
            if (wasConnecting)
                m_connectingSsid.reset();
            const QString ssid = record.value->wireless.ssid;
            if (m_pairedNetwork && m_pairedNetwork->ssid == ssid) {
                updateAddressRow();
                if (wasConnecting)
                    emit connectingChanged();
                return;
            }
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

// The panel's connection is followed through libnm's signals: NetworkManager reports success as
// soon as either address family is done, so IPv4 may come after the panel was built (a router
// advertisement beating DHCPv4), and a renewed lease may bring another address.
void WifiWidget::followPaired()
{
    if (m_pairedWatch && m_pairedWatch->objectName() == m_pairedConnection)
        return;
    dropWatch(m_pairedWatch);
    const QString active = m_pairedConnection;
    m_pairedWatch = NmOperations::watchActiveConnection(active, this, [this, active] {
        if (active == m_pairedConnection)
            updateAddressRow();
    });
    if (m_pairedWatch)
        m_pairedWatch->setObjectName(active);
}

void WifiWidget::updateAddressRow()
{
    if (!m_pairedNetwork || m_pairedConnection.isEmpty())
        return;
    const QString address = NmOperations::activeConnectionAddress(m_pairedConnection);
    QList<StatusRow> &rows = m_pairedNetwork->rows;
    const auto row = std::find_if(rows.begin(), rows.end(),
        [](const StatusRow &r) { return r.label == QStringLiteral("Ip"); });
    if (row == rows.end()) {
        if (address.isEmpty())
            return;
        rows.append({ QStringLiteral("Ip"), QStringLiteral("public"), address });
    } else if (address.isEmpty()) {
        rows.erase(row);
    } else if (row->value != address) {
        row->value = address;
    } else {
        return;
    }
    emit pairedChanged();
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
    if (row.security == WifiAccessPoint::Security::Wep) {
        // WEP is broken and NetworkManager would need a key of another kind.
        emit snackBar(
            QStringLiteral("%1 uses WEP, an old security this device does not join").arg(row.name));
        return;
    }
    startAttempt(row.name, accessPoint);

    bool saved = m_savedConnections.contains(row.name);
    if (!saved) {
        // Before the first reload, or a profile added since the last one: the local copy knows.
        for (const QString &profile : NmOperations::wifiProfilesWithSsid(row.name))
            saved = saved || !m_deleting.contains(profile);
    }
    // NetworkManager already joining this network (autoconnect): that activation is the join.
    const QString current = NmOperations::deviceActiveConnection(m_wifiDevice);
    if (saved && !current.isEmpty()
        && NmOperations::activeConnectionState(current) == NmActiveState::Activating
        && NmOperations::profileSsid(NmOperations::activeConnectionProfile(current)) == row.name) {
        m_attempt->profile = NmOperations::activeConnectionProfile(current);
        m_attempt->follow(current);
        m_joinLimit.start();
        return;
    }
    if (saved) {
        QString profile = m_savedConnections.value(row.name);
        if (profile.isEmpty() || m_deleting.contains(profile)) {
            const QStringList stored = NmOperations::wifiProfilesWithSsid(row.name);
            profile = stored.isEmpty() ? QString() : stored.constLast();
        }
        const NmAccessPointInfo info = heardAccessPoint(accessPoint);
        if (!profile.isEmpty() && info.found
            && !WifiAccessPoint::profileFits(
                storedKeyMgmt(profile), info.flags, info.wpaFlags, info.rsnFlags)) {
            replaceStale(row.name, accessPoint, profile, row);
            return;
        }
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

void WifiWidget::replaceStale(const QString &ssid, const QString &accessPoint, const QString &stale,
    const AvailableNetwork &row)
{
    report(QStringLiteral("join"),
        QStringLiteral("%1: the stored profile no longer fits the network's security").arg(ssid));
    if (!row.secured) {
        connect(ssid, accessPoint, false, std::nullopt, stale);
        return;
    }
    const QString staleUuid = NmOperations::profileUuid(stale);
    wifiPassBottomSheet(
        ssid, [this] { endAttempt(); },
        [this, ssid, accessPoint, staleUuid](const QString &text) {
            if (m_passwordSheet)
                m_passwordSheet->close();
            connect(ssid, accessPoint, false, text, NmOperations::profileWithUuid(staleUuid));
        });
}

void WifiWidget::startAttempt(const QString &ssid, const QString &accessPoint)
{
    if (m_attempt) {
        QObject::disconnect(m_attempt, nullptr, this, nullptr);
        m_attempt->deleteLater();
    }
    m_joinLimit.stop();
    auto *attempt = new JoinAttempt(ssid, accessPoint, m_wifiDevice, this);
    m_attempt = attempt;
    QObject::connect(
        attempt, &JoinAttempt::keyRejected, this, [this, attempt] { keyRejected(attempt); });
    QObject::connect(attempt, &JoinAttempt::activated, this,
        [this](const QString &active) { setPairedNetwork(active); });
    QObject::connect(attempt, &JoinAttempt::ended, this,
        [this, attempt](uint state, uint reason) { joinEnded(attempt, state, reason); });
    if (m_connectingSsid == ssid)
        return;
    m_connectingSsid = ssid;
    emit connectingChanged();
}

void WifiWidget::endAttempt()
{
    if (m_attempt) {
        // Possibly inside one of its own signals: it goes once that has returned.
        QObject::disconnect(m_attempt, nullptr, this, nullptr);
        m_attempt->deleteLater();
        m_attempt = nullptr;
    }
    m_joinLimit.stop();
    clearConnecting();
}

// A join that failed: the user gets the reason in words, the diagnostic line the raw one.
void WifiWidget::joinFailed(QString ssid, QString words, QString raw)
{
    Diagnostics::line(QStringLiteral("wifi: could not join %1: %2").arg(ssid, raw));
    if (m_attempt)
        dropNewProfile(m_attempt);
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

    // Also for "/": the access point as it was listed gives the SSID's bytes and its security.
    const NmAccessPointInfo info = heardAccessPoint(accessPointTapped);
    NetworkManagerSetting record = password ? NetworkManagerSetting(ssid, *password)
                                            : NetworkManagerSetting::unprotected(ssid);
    // The access point's own bytes, also when they are not UTF-8: never a rewritten name.
    if (info.found)
        record.setSsidBytes(info.ssid);
    const WifiAccessPoint::Security security
        = WifiAccessPoint::securityOf(info.flags, info.wpaFlags, info.rsnFlags);
    if (record.security)
        record.security->keyMgmt = WifiAccessPoint::keyMgmtFor(security);
    else if (info.found && security == WifiAccessPoint::Security::Owe)
        record.security = NetworkManagerSettingSecurity { WifiAccessPoint::keyMgmtFor(security),
            std::nullopt, QString() };
    // By its UUID: NetworkManager restarting meanwhile would give its path to another profile.
    const QString rejectedUuid = NmOperations::profileUuid(rejectedProfile);
    const QPointer<JoinAttempt> attempt = m_attempt;
    NmOperations::addConnection(record.ser(), this,
        [this, attempt, ssid, accessPoint, rejectedUuid](const CallResult<QString> &reply) {
            if (!attempt || attempt != m_attempt) {
                // Given up meanwhile: the new profile is not kept either.
                if (reply.ok())
                    NmOperations::deleteConnection(
                        *reply.value, this, [](const CallResult<bool> &) {});
                return;
            }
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
            m_attempt->newProfile = true;
            // The profile holding the rejected password goes, or the next tap would use it again.
            const QString rejectedProfile = NmOperations::profileWithUuid(rejectedUuid);
            if (!rejectedProfile.isEmpty() && rejectedProfile != *reply.value) {
                m_deleting.insert(rejectedProfile);
                NmOperations::deleteConnection(
                    rejectedProfile, this, [](const CallResult<bool> &) {});
            }
            activate(*reply.value, accessPoint);
        });
}

void WifiWidget::activate(const QString &profile, const QString &accessPoint)
{
    const QPointer<JoinAttempt> attempt = m_attempt;
    if (attempt)
        attempt->requested = true;
    m_joinLimit.start();
    NmOperations::activateConnection(profile, m_wifiDevice, accessPoint, this,
        [this, attempt](const CallResult<QString> &reply) {
            if (!attempt || attempt != m_attempt)
                return;
            if (reply.ok()) {
                attempt->follow(*reply.value);
                return;
            }
            joinFailed(
                attempt->ssid(), QStringLiteral("the network is not available"), reply.errorText());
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
            // What came while the password was typed shows now.
            if (m_takePending && !m_listHeld)
                takeAccessPoints();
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
    // The rejected profile by its UUID: NetworkManager may restart while the sheet is open and
    // give its path to another profile.
    const QString rejectedUuid = NmOperations::profileUuid(rejected);
    wifiPassBottomSheet(
        ssid, [] {},
        [this, ssid, accessPoint, rejectedUuid](const QString &text) {
            if (m_passwordSheet)
                m_passwordSheet->close();
            connect(ssid, accessPoint, false, text, NmOperations::profileWithUuid(rejectedUuid));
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
            profile, this, [this, ssid, profile](const CallResult<bool> &reply) {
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
    if (NmOperations::activeConnectionState(m_pairedConnection) == NmActiveState::Activated)
        NmOperations::disconnectDevice(m_wifiDevice, this, [](const CallResult<bool> &) {});
}
