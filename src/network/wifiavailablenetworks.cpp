/*
 * Keeps the Available rows in step with the device's access points. An accepted scan, and after it
 * each signal of the access point watch, leads to take(), which reads the access points, orders
 * them through WifiBarOrder and replaces paths and rows together, so one index serves both lists.
 * While the list is held or the sheet is open, take() only notes that results wait, and the
 * release runs it again. publish() then turns the rows into the model's, with their saved marks.
 */
#include "wifiavailablenetworks.h"

#include "networkmanagersetting.h"
#include "nmnumbers.h"
#include "wifibarorder.h"
#include "wifidevicewatch.h"

#include <utility>

void WifiAvailableNetworks::setDevice(const QString &device)
{
    dropWatch(m_accessPointWatch);
    m_device = device;
    m_scanned = false;
    m_scanWanted = false;
    if (!m_accessPoints.isEmpty() || !m_rows.isEmpty()) {
        m_accessPoints.clear();
        m_rows.clear();
        m_model.update({});
        emit changed();
    }
    if (device.isEmpty())
        return;
    m_accessPointWatch = NmOperations::watchAccessPoints(device, this, [this] {
        if (m_scanned)
            take();
    });
    scan();
}

void WifiAvailableNetworks::scan()
{
    if (m_device.isEmpty())
        return;
    if (m_scanRequested) {
        m_scanAgain = true;
        return;
    }
    m_scanRequested = true;
    m_scanWanted = false;
    NmOperations::requestScan(m_device, this, [this](const CallResult<bool> &reply) {
        m_scanRequested = false;
        // The flag is cleared before scan() runs, so any number of refreshes during one request
        // lead to a single further one. The reply at hand is still handled below.
        if (std::exchange(m_scanAgain, false))
            scan();
        if (reply.ok()) {
            m_scanned = true;
            take();
            return;
        }
        m_scanWanted = true;
        m_log.once(QStringLiteral("scan"), reply.errorText());
    });
}

void WifiAvailableNetworks::deviceMoved(uint newState, uint oldState)
{
    // Only the step up into the available states counts: Unavailable to Disconnected asks again,
    // Disconnected to a later state does not.
    if (m_scanWanted && newState >= NmDeviceState::Disconnected
        && oldState < NmDeviceState::Disconnected)
        scan();
}

void WifiAvailableNetworks::setListHeld(bool held)
{
    if (held == m_listHeld)
        return;
    m_listHeld = held;
    emit listHeldChanged();
    if (!held && m_takePending)
        take();
}

void WifiAvailableNetworks::setSheetOpen(bool open)
{
    if (open == m_sheetOpen)
        return;
    m_sheetOpen = open;
    // What came while the password was typed shows now.
    if (!open && m_takePending && !m_listHeld)
        take();
}

NmAccessPointInfo WifiAvailableNetworks::heard(const QString &accessPoint) const
{
    const NmAccessPointInfo now = NmOperations::accessPoint(accessPoint);
    return now.found ? now : m_heard.value(accessPoint);
}

void WifiAvailableNetworks::take()
{
    // Rows never move under the user's finger, nor while a password is typed for one of them.
    if (m_sheetOpen || m_listHeld) {
        m_takePending = true;
        return;
    }
    m_takePending = false;
    QHash<QString, NmAccessPointInfo> heard;
    QList<WifiBarOrder::Entry> entries;
    for (const QString &path : NmOperations::accessPoints(m_device)) {
        const NmAccessPointInfo info = NmOperations::accessPoint(path);
        heard.insert(path, info);
        entries.append({ path, info.strength });
    }
    QList<WifiBarOrder::Entry> listed;
    // The strengths as last shown, not the new ones: the order needs them to tell which rows have
    // crossed a bar.
    for (qsizetype i = 0; i < m_accessPoints.size(); ++i)
        listed.append({ m_accessPoints.at(i), m_rows.at(i).strength });
    QStringList paths;
    QList<Row> rows;
    for (const WifiBarOrder::Entry &entry : WifiBarOrder::order(listed, entries)) {
        const NmAccessPointInfo &info = heard[entry.key];
        const QString name = NetworkManagerSetting::displaySsid(info.ssid);
        paths.append(entry.key);
        rows.append({ name.isEmpty() ? QStringLiteral("hidden") : name, info.strength,
            WifiAccessPoint::isSecured(info.flags, info.wpaFlags, info.rsnFlags),
            WifiAccessPoint::securityOf(info.flags, info.wpaFlags, info.rsnFlags), info.ssid });
    }
    if (!m_kept.isEmpty() && m_heard.contains(m_kept) && !heard.contains(m_kept))
        heard.insert(m_kept, m_heard.value(m_kept));
    // Stored before the comparison below, so heard() falls back on fresh details even when no row
    // changed.
    m_heard = heard;
    if (paths == m_accessPoints && rows == m_rows)
        return;
    m_accessPoints = paths;
    m_rows = rows;
    publish();
    emit changed();
}

void WifiAvailableNetworks::publish()
{
    QList<WifiNetworkModel::Row> modelRows;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows.at(i);
        // An access point without a name is shown as "hidden", so its empty SSID is tested first:
        // a stored profile really called "hidden" must not mark it as saved.
        modelRows.append({ m_accessPoints.at(i), row.name, WifiAccessPoint::barsIcon(row.strength),
            row.secured, !row.ssid.isEmpty() && m_savedRule && m_savedRule(row.name) });
    }
    m_model.update(modelRows);
}
