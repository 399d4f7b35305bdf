/*
 * Tracks the radio switch, the wireless device and its active connection for the page. check()
 * compares what NetworkManager reports now with the stored state, emits only on a difference, and
 * renews the watches where needed. The watches on devices and connections merely emit changed(),
 * so check() has to be called again to take up what is new.
 */
#include "wifidevicewatch.h"

#include "nmoperations.h"

void WifiDeviceWatch::start()
{
    m_devicesWatch = NmOperations::watchDevices(this, [this] { emit changed(); });
    check();
}

void WifiDeviceWatch::check()
{
    const bool off = !NmOperations::wirelessEnabled();
    const bool blocked = !NmOperations::wirelessHardwareEnabled();
    if (off != m_radioOff || blocked != m_radioBlocked) {
        m_radioOff = off;
        m_radioBlocked = blocked;
        // Done once the radio is on, or when a switch keeps it off after all.
        if (!off || blocked)
            m_turningOn = false;
        emit radioOffChanged();
    }
    const QString device = NmOperations::wirelessDevice();
    // The same path may stand for a new object after a restart, so a state watch that is no longer
    // current also counts as a change.
    if (device != m_device || (!device.isEmpty() && !NmOperations::watchIsCurrent(m_stateWatch))) {
        const bool wasAvailable = !m_device.isEmpty();
        dropWatch(m_stateWatch);
        dropWatch(m_connectionWatch);
        dropWatch(m_candidateWatch);
        // Forgotten with its watch, so followCandidate() starts afresh on the new device.
        m_candidate.clear();
        m_device = device;
        if (!device.isEmpty()) {
            m_stateWatch = NmOperations::watchDeviceState(
                device, this, [this](uint newState, uint oldState, uint reason) {
                    emit stateChanged(newState, oldState, reason);
                });
            m_connectionWatch
                = NmOperations::watchDeviceConnection(device, this, [this] { emit changed(); });
        }
        // True when a device appears or goes, false when one replaces another.
        emit deviceReplaced(wasAvailable != !device.isEmpty());
    }
    if (!m_device.isEmpty())
        followCandidate();
}

void WifiDeviceWatch::turnOn(std::function<void(const QString &)> refused)
{
    if (!m_radioOff || m_radioBlocked || m_turningOn)
        return;
    m_turningOn = true;
    emit radioOffChanged();
    NmOperations::setWirelessEnabled(
        true, this, [this, refused = std::move(refused)](const CallResult<bool> &reply) {
            // Acceptance is not yet the radio being on: m_turningOn stays set until check() sees
            // the switch change.
            if (reply.ok())
                return;
            m_turningOn = false;
            emit radioOffChanged();
            refused(reply.errorText());
        });
}

void WifiDeviceWatch::followCandidate()
{
    const QString active = NmOperations::deviceActiveConnection(m_device);
    if (active == m_candidate && (active.isEmpty() || m_candidateWatch))
        return;
    dropWatch(m_candidateWatch);
    m_candidate = active;
    if (!active.isEmpty())
        m_candidateWatch
            = NmOperations::watchActiveConnection(active, this, [this] { emit changed(); });
}
