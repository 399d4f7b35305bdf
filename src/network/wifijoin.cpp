#include "wifijoin.h"

#include "diagnostics.h"
#include "joinattempt.h"
#include "networkmanagersetting.h"
#include "nmnumbers.h"
#include "nmoperations.h"
#include "wifidevicewatch.h"
#include "wifipasssheet.h"
#include "wifisavedprofiles.h"
#include "wifiwords.h"

WifiJoin::WifiJoin(const WifiDeviceWatch &device, WifiAvailableNetworks &available,
    WifiSavedProfiles &saved, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_available(available)
    , m_saved(saved)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(joinLimitMs);
    QObject::connect(&m_limit, &QTimer::timeout, this, [this] {
        if (m_attempt)
            failed(m_attempt->ssid(), WifiWords::noAnswer(),
                QStringLiteral("no outcome after %1 ms").arg(m_limit.interval()));
    });
}

void WifiJoin::tap(const WifiAvailableNetworks::Row &row, const QString &accessPoint)
{
    if (row.ssid.isEmpty()) {
        emit snackBar(WifiWords::hiddenRow());
        return;
    }
    if (row.security == WifiAccessPoint::Security::Enterprise) {
        emit snackBar(WifiWords::needsSignIn(row.name));
        return;
    }
    if (row.security == WifiAccessPoint::Security::Wep) {
        emit snackBar(WifiWords::usesWep(row.name));
        return;
    }
    startAttempt(row.name, accessPoint);
    const QString profile = m_saved.storedProfile(row.name);
    // NetworkManager already joining this network (autoconnect): that activation is the join.
    const QString current = NmOperations::deviceActiveConnection(m_device.device());
    if (!profile.isEmpty() && !current.isEmpty()
        && NmOperations::activeConnectionState(current) == NmActiveState::Activating
        && NmOperations::profileSsid(NmOperations::activeConnectionProfile(current)) == row.name) {
        m_attempt->profile = NmOperations::activeConnectionProfile(current);
        m_attempt->follow(current);
        m_limit.start();
        return;
    }
    if (!profile.isEmpty()) {
        const NmAccessPointInfo info = m_available.heard(accessPoint);
        if (info.found
            && !WifiAccessPoint::profileFits(
                WifiSavedProfiles::keyMgmt(profile), info.flags, info.wpaFlags, info.rsnFlags)) {
            replaceStale(row.name, accessPoint, profile, row.secured);
            return;
        }
        connect(row.name, accessPoint, true, std::nullopt, QString());
    } else if (row.secured) {
        const QString ssid = row.name;
        openSheet(
            ssid, [this] { endAttempt(); },
            [this, ssid, accessPoint](const QString &text) {
                if (m_sheet)
                    m_sheet->close();
                connect(ssid, accessPoint, false, text, QString());
            },
            false);
    } else {
        connect(row.name, accessPoint, false, std::nullopt, QString());
    }
}

void WifiJoin::replaceStale(
    const QString &ssid, const QString &accessPoint, const QString &stale, bool secured)
{
    m_log.once(QStringLiteral("join"),
        QStringLiteral("%1: the stored profile no longer fits the network's security").arg(ssid));
    if (!secured) {
        connect(ssid, accessPoint, false, std::nullopt, stale);
        return;
    }
    const QString staleUuid = NmOperations::profileUuid(stale);
    openSheet(
        ssid, [this] { endAttempt(); },
        [this, ssid, accessPoint, staleUuid](const QString &text) {
            if (m_sheet)
                m_sheet->close();
            connect(ssid, accessPoint, false, text, NmOperations::profileWithUuid(staleUuid));
        },
        false);
}

void WifiJoin::connect(const QString &ssid, const QString &accessPointTapped, bool exists,
    const std::optional<QString> &password, const QString &rejectedProfile)
{
    // An access point gone since it was listed: NetworkManager picks one with the profile's SSID.
    const QString accessPoint = NmOperations::accessPoint(accessPointTapped).found
        ? accessPointTapped
        : NmOperations::noObject;
    startAttempt(ssid, accessPointTapped);
    if (exists) {
        if (const QString profile = m_saved.storedProfile(ssid); !profile.isEmpty()) {
            m_attempt->profile = profile;
            activate(profile, accessPoint);
            return;
        }
    }

    // Also for "/": the access point as it was listed gives the SSID's bytes and its security.
    const NmAccessPointInfo info = m_available.heard(accessPointTapped);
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
    // The re-entry of a network joined by name: never heard, it keeps the security it was given.
    if (!info.found && m_byName && m_byName->ssid == ssid) {
        record.wireless.hidden = true;
        if (record.security)
            record.security->keyMgmt = m_byName->keyMgmt;
    }
    add(record, accessPoint, rejectedProfile);
}

WifiPassSheet *WifiJoin::openByName()
{
    return openSheet([] {},
        [this](const QString &name, WifiPassSheet::Security security, const QString &password) {
            if (m_sheet)
                m_sheet->close();
            joinByName(name, security, password);
        });
}

void WifiJoin::joinByName(
    const QString &name, WifiPassSheet::Security security, const QString &password)
{
    startAttempt(name, NmOperations::noObject);
    NetworkManagerSetting record = security == WifiPassSheet::Open
        ? NetworkManagerSetting::unprotected(name)
        : NetworkManagerSetting(name, password);
    if (record.security)
        record.security->keyMgmt = WifiAccessPoint::keyMgmtFor(
            security == WifiPassSheet::Wpa3Personal ? WifiAccessPoint::Security::Sae
                                                    : WifiAccessPoint::Security::Personal);
    // It does not show its name: NetworkManager has to probe for it.
    record.wireless.hidden = true;
    m_byName = ByName { name,
        record.security ? record.security->keyMgmt.value_or(QString()) : QString() };
    add(record, NmOperations::noObject, QString());
}

void WifiJoin::add(
    const NetworkManagerSetting &record, const QString &accessPoint, const QString &rejectedProfile)
{
    const QString ssid = m_attempt ? m_attempt->ssid() : record.wireless.ssid;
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
                failed(ssid, WifiWords::notAccepted(badKey), reply.errorText());
                return;
            }
            m_attempt->profile = *reply.value;
            m_attempt->newProfile = true;
            // The profile holding the rejected password goes, or the next tap would use it again.
            const QString rejected = NmOperations::profileWithUuid(rejectedUuid);
            if (!rejected.isEmpty() && rejected != *reply.value)
                m_saved.remove(rejected);
            activate(*reply.value, accessPoint);
        });
}

void WifiJoin::activate(const QString &profile, const QString &accessPoint)
{
    const QPointer<JoinAttempt> attempt = m_attempt;
    if (attempt)
        attempt->requested = true;
    m_limit.start();
    NmOperations::activateConnection(profile, m_device.device(), accessPoint, this,
        [this, attempt](const CallResult<QString> &reply) {
            if (!attempt || attempt != m_attempt)
                return;
            if (reply.ok()) {
                attempt->follow(*reply.value);
                return;
            }
            failed(attempt->ssid(), WifiWords::notAvailable(), reply.errorText());
        });
}

WifiPassSheet *WifiJoin::openSheet(const QString &ssid, std::function<void()> onClose,
    std::function<void(const QString &)> onConnect, bool reEnterPassword)
{
    return hold(
        new WifiPassSheet(ssid, std::move(onClose), std::move(onConnect), reEnterPassword, this));
}

WifiPassSheet *WifiJoin::openSheet(std::function<void()> onClose, WifiPassSheet::JoinByName onJoin)
{
    return hold(new WifiPassSheet(std::move(onClose), std::move(onJoin), this));
}

WifiPassSheet *WifiJoin::hold(WifiPassSheet *sheet)
{
    if (m_sheet) {
        // One sheet at a time: the older one goes as if dismissed.
        m_sheet->sheetClosed();
    }
    QObject::connect(sheet, &WifiPassSheet::finished, this, [this, sheet] {
        if (m_sheet == sheet) {
            m_sheet = nullptr;
            emit sheetChanged();
        }
        sheet->deleteLater();
    });
    m_sheet = sheet;
    emit sheetChanged();
    return sheet;
}

void WifiJoin::openReEntry(const QString &ssid, const QString &accessPoint, const QString &rejected)
{
    // The rejected profile by its UUID: NetworkManager may restart while the sheet is open and
    // give its path to another profile.
    const QString rejectedUuid = NmOperations::profileUuid(rejected);
    openSheet(
        ssid, [] {},
        [this, ssid, accessPoint, rejectedUuid](const QString &text) {
            if (m_sheet)
                m_sheet->close();
            connect(ssid, accessPoint, false, text, NmOperations::profileWithUuid(rejectedUuid));
        },
        true);
}

// Every transition of the device, as libnm reports it. A rejected key shows as need-auth, which
// without a secret agent lasts a few milliseconds before failed with reason no-secrets: a 100 ms
// sample would miss it. A join of the page's own judges the transitions itself (only those of its
// own active connection count); this handles the rest.
void WifiJoin::deviceChanged(uint newState, uint reason)
{
    if (m_attempt) {
        m_attempt->deviceChanged(newState, reason);
        return;
    }
    // Without a reason it is NetworkManager fetching the stored key, not a refused one.
    if (newState != NmDeviceState::NeedAuth || reason == NmReason::None)
        return;
    // Not a join of this page's (a stored profile taken up by autoconnect, say).
    const QString device = m_device.device();
    const QString accessPoint = NmOperations::activeAccessPoint(device);
    if (!accessPoint.isEmpty())
        openReEntry(NetworkManagerSetting::displaySsid(NmOperations::accessPoint(accessPoint).ssid),
            accessPoint,
            NmOperations::activeConnectionProfile(NmOperations::deviceActiveConnection(device)));
    else
        clearConnecting();
}

void WifiJoin::keyRejected(JoinAttempt *attempt)
{
    if (attempt != m_attempt || attempt->rejected)
        return;
    attempt->rejected = true;
    openReEntry(attempt->ssid(), attempt->accessPoint(), attempt->profile);
}

// The attempt's active connection is gone: a key the network refused opens the re-entry sheet,
// anything else is told in words. A profile this attempt added goes only with a refused key or a
// security that no longer fits the network, so the next tap asks for the password again instead
// of repeating the failure. After any other failure (a router slow to give an address, a network
// briefly out of reach) its password may well be right: it stays, and NetworkManager keeps
// trying it by itself.
void WifiJoin::ended(JoinAttempt *attempt, uint deviceState, uint reason)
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
            && NmOperations::accessPoints(m_device.device()).contains(attempt->accessPoint());
    }
    const bool wasNew = attempt->newProfile;
    // A supplicant that dropped the handshake refused the key too, said or not as need-auth.
    if (rejectedKey || reason == NmReason::SupplicantDisconnect || stale(attempt))
        dropNewProfile(attempt);
    if (deviceState <= NmDeviceState::Unavailable) {
        failed(attempt->ssid(),
            WifiWords::deviceGone(!NmOperations::wirelessEnabled(), deviceState, reason), raw,
            false);
        return;
    }
    if (rejectedKey) {
        m_log.once(QStringLiteral("join"),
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
    failed(attempt->ssid(), WifiWords::reason(reason), raw);
}

bool WifiJoin::stale(JoinAttempt *attempt) const
{
    const NmAccessPointInfo info = m_available.heard(attempt->accessPoint());
    return info.found && !attempt->profile.isEmpty()
        && !WifiAccessPoint::profileFits(
            WifiSavedProfiles::keyMgmt(attempt->profile), info.flags, info.wpaFlags, info.rsnFlags);
}

void WifiJoin::dropNewProfile(JoinAttempt *attempt)
{
    if (!attempt->newProfile || attempt->profile.isEmpty())
        return;
    m_saved.remove(attempt->profile);
    attempt->newProfile = false;
}

// A join that failed: the user gets the reason in words, the diagnostic line the raw one. With
// its profile stored, NetworkManager tries again by itself (`retried`: unless the device is gone),
// and the user is told so.
void WifiJoin::failed(QString ssid, QString words, QString raw, bool retried)
{
    Diagnostics::line(QStringLiteral("wifi: could not join %1: %2").arg(ssid, raw));
    const bool kept = retried && m_attempt && !m_attempt->profile.isEmpty()
        && !m_saved.isDeleting(m_attempt->profile);
    endAttempt();
    emit snackBar(
        kept ? WifiWords::keepsTrying(ssid, words) : WifiWords::couldNotJoin(ssid, words));
}

void WifiJoin::interrupt()
{
    if (m_attempt)
        failed(m_attempt->ssid(), WifiWords::interrupted(),
            QStringLiteral("the wireless device went away"), false);
}

void WifiJoin::panelTaken(const QString &activeConnection)
{
    // The page's own join is over once its connection has a panel, also when that is the
    // network the panel already shows. A panel for another connection (the one up when the page
    // opened) leaves a join under way alone.
    const bool ownJoin = m_attempt && m_attempt->activeConnection() == activeConnection;
    if (!ownJoin && m_attempt)
        return;
    if (ownJoin) {
        QObject::disconnect(m_attempt, nullptr, this, nullptr);
        m_attempt->deleteLater();
        m_attempt = nullptr;
        m_available.keepHeard({});
        m_limit.stop();
    }
    clearConnecting();
}

void WifiJoin::startAttempt(const QString &ssid, const QString &accessPoint)
{
    if (m_attempt) {
        QObject::disconnect(m_attempt, nullptr, this, nullptr);
        m_attempt->deleteLater();
    }
    m_limit.stop();
    auto *attempt = new JoinAttempt(ssid, accessPoint, m_device.device(), this);
    m_attempt = attempt;
    m_available.keepHeard(accessPoint);
    QObject::connect(
        attempt, &JoinAttempt::keyRejected, this, [this, attempt] { keyRejected(attempt); });
    QObject::connect(attempt, &JoinAttempt::activated, this, &WifiJoin::activated);
    QObject::connect(attempt, &JoinAttempt::ended, this,
        [this, attempt](uint state, uint reason) { ended(attempt, state, reason); });
    if (m_connectingSsid == ssid)
        return;
    m_connectingSsid = ssid;
    emit connectingChanged();
}

void WifiJoin::endAttempt()
{
    if (m_attempt) {
        // Possibly inside one of its own signals: it goes once that has returned.
        QObject::disconnect(m_attempt, nullptr, this, nullptr);
        m_attempt->deleteLater();
        m_attempt = nullptr;
    }
    m_available.keepHeard({});
    m_limit.stop();
    clearConnecting();
}

void WifiJoin::clearConnecting()
{
    if (!m_connectingSsid)
        return;
    m_connectingSsid.reset();
    emit connectingChanged();
}
