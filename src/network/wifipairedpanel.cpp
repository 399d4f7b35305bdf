#include "wifipairedpanel.h"

#include "networkmanagersetting.h"
#include "nmnumbers.h"
#include "nmoperations.h"
#include "wifidevicewatch.h"
#include "wifisavedprofiles.h"

#include <algorithm>
#include <utility>

WifiPairedPanel::WifiPairedPanel(const WifiSavedProfiles &saved, QObject *parent)
    : QObject(parent)
    , m_saved(saved)
{ }

QVariantList WifiPairedPanel::rows() const
{
    QVariantList rows;
    if (!m_network)
        return rows;
    for (const StatusRow &row : m_network->rows) {
        rows.append(QVariantMap {
            { QStringLiteral("first"), row.label },
            { QStringLiteral("second"),
                QVariantMap { { QStringLiteral("first"), row.icon },
                    { QStringLiteral("second"), row.value } } },
        });
    }
    return rows;
}

void WifiPairedPanel::clear(Clear what)
{
    m_connection.clear();
    if (what == Clear::All && std::exchange(m_disconnecting, false))
        emit disconnectingChanged();
    if (m_network) {
        m_network.reset();
        emit changed();
    }
}

void WifiPairedPanel::deviceMoved(const QString &device)
{
    const QString active = NmOperations::deviceActiveConnection(device);
    // Disconnect is over when the device has no active connection, or another one than the panel
    // shows (autoconnect took one up meanwhile: its panel follows).
    if (m_disconnecting && (active.isEmpty() || active != m_connection)) {
        if (active.isEmpty() && m_network)
            emit disconnected(m_network->ssid);
        m_disconnecting = false;
        m_network.reset();
        m_connection.clear();
        emit disconnectingChanged();
        emit changed();
    } else if (m_network && active.isEmpty()
        && NmOperations::deviceStateReason(device) != NmReason::NewActivation) {
        // The device left the panel's network without the page (a disconnect from elsewhere,
        // the network gone): the panel goes with it rather than show a network the device left.
        // On its way to another activation the device passes through here too; that one's panel
        // replaces this one when it is up.
        m_network.reset();
        m_connection.clear();
        emit changed();
    }
    if (NmOperations::deviceState(device) != NmDeviceState::Activated)
        return;
    if (!active.isEmpty() && NmOperations::activeConnectionState(active) == NmActiveState::Activated
        && active != m_connection)
        show(device, active);
}

void WifiPairedPanel::show(const QString &device, const QString &activeConnection)
{
    if (m_building)
        return;
    const QString profile = NmOperations::activeConnectionProfile(activeConnection);
    // Without an address there is no panel yet; the local copy tells without a bus call.
    if (profile.isEmpty() || m_saved.isDeleting(profile)
        || (NmOperations::activeConnectionAddress(activeConnection).isEmpty()
            && NmOperations::activeConnectionAddress6(activeConnection).isEmpty()))
        return;
    m_building = true;
    NmOperations::getSettings(
        profile, this, [this, device, activeConnection](const CallResult<NmSettingsDict> &reply) {
            m_building = false;
            if (!reply.ok()) {
                m_log.once(QStringLiteral("current network"), reply.errorText());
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
                m_log.once(QStringLiteral("current network"), record.error);
                return;
            }
            const QString accessPoint = NmOperations::activeAccessPoint(device);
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
            if (m_disconnecting && activeConnection != m_connection) {
                m_disconnecting = false;
                emit disconnectingChanged();
            }
            m_connection = activeConnection;
            follow();
            const QString ssid = record.value->wireless.ssid;
            const bool same = m_network && m_network->ssid == ssid;
            if (same) {
                updateAddressRow();
            } else {
                m_network = PairedNetwork { ssid,
                    { { QStringLiteral("Signals"), QStringLiteral("network_wifi"),
                          QString::number(signal) },
                        security } };
                if (!address.isEmpty())
                    m_network->rows.append(
                        { QStringLiteral("Ip"), QStringLiteral("public"), address });
            }
            emit taken(activeConnection);
            if (!same)
                emit changed();
        });
}

// The panel's connection is followed through libnm's signals: NetworkManager reports success as
// soon as either address family is done, so IPv4 may come after the panel was built (a router
// advertisement beating DHCPv4), and a renewed lease may bring another address.
void WifiPairedPanel::follow()
{
    if (m_watch && m_watch->objectName() == m_connection)
        return;
    dropWatch(m_watch);
    const QString active = m_connection;
    m_watch = NmOperations::watchActiveConnection(active, this, [this, active] {
        if (active == m_connection)
            updateAddressRow();
    });
    if (m_watch)
        m_watch->setObjectName(active);
}

void WifiPairedPanel::updateAddressRow()
{
    if (!m_network || m_connection.isEmpty())
        return;
    const QString address = NmOperations::activeConnectionAddress(m_connection);
    QList<StatusRow> &rows = m_network->rows;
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
    emit changed();
}

void WifiPairedPanel::disconnect(const QString &device)
{
    if (m_connection.isEmpty() || m_disconnecting)
        return;
    m_disconnecting = true;
    emit disconnectingChanged();
    if (NmOperations::activeConnectionState(m_connection) == NmActiveState::Activated)
        NmOperations::disconnectDevice(device, this, [](const CallResult<bool> &) {});
}
