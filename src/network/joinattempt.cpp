#include "joinattempt.h"

#include "nmnumbers.h"

#include <QTimer>
#include <utility>

JoinAttempt::JoinAttempt(
    const QString &ssid, const QString &accessPoint, const QString &device, QObject *parent)
    : QObject(parent)
    , m_ssid(ssid)
    , m_accessPoint(accessPoint)
    , m_device(device)
    , m_seen(NmOperations::accessPoint(accessPoint))
{
    // From the tap on: the active connection's first moves may come before the path does.
    m_activeWatch = NmOperations::watchActiveConnections(
        this, [this](const QString &path, uint state, uint reason) {
            if (m_active.isEmpty())
                m_earlyActive.append({ path, state, reason });
            else if (path == m_active)
                activeStep(state, reason);
        });
}

void JoinAttempt::follow(const QString &activeConnection)
{
    if (!m_active.isEmpty() || activeConnection.isEmpty()
        || activeConnection == NmOperations::noObject)
        return;
    m_active = activeConnection;
    requested = true;
    const QList<DeviceStep> device = std::exchange(m_earlyDevice, {});
    const QList<ActiveStep> active = std::exchange(m_earlyActive, {});
    for (const DeviceStep &step : device)
        deviceStep(step);
    bool seen = false;
    for (const ActiveStep &step : active) {
        if (step.path == m_active) {
            seen = true;
            activeStep(step.state, step.reason);
        }
    }
    // An activation already under way or done (one adopted from NetworkManager) sends nothing
    // more for what it has done: libnm's copy tells.
    if (!seen && NmOperations::activeConnectionState(m_active) == NmActiveState::Activated)
        activeStep(NmActiveState::Activated, 0);
}

void JoinAttempt::deviceChanged(uint newState, uint reason)
{
    const DeviceStep step { newState, reason, NmOperations::deviceActiveConnection(m_device) };
    if (m_active.isEmpty())
        m_earlyDevice.append(step);
    else
        deviceStep(step);
}

void JoinAttempt::deviceStep(const DeviceStep &step)
{
    if (m_ended)
        return;
    if (step.active == m_active) {
        m_heldByDevice = true;
    } else if (!(m_heldByDevice && step.state <= NmDeviceState::Unavailable)) {
        // Another activation's step (one this join replaces, or replaced it). Only a device
        // gone unavailable or unmanaged drops the connection before it reports so.
        return;
    }
    m_lastState = step.state;
    m_lastReason = step.reason;
    // Need-auth without a reason is NetworkManager fetching the stored key at the start of every
    // secured join; a refused key comes with the supplicant's reason.
    if (step.state == NmDeviceState::NeedAuth && step.reason != NmReason::None && !m_keyAsked) {
        m_keyAsked = true;
        emit keyRejected();
    }
}

void JoinAttempt::activeStep(uint state, uint reason)
{
    Q_UNUSED(reason);
    if (m_ended)
        return;
    if (state == NmActiveState::Activated && !m_activated) {
        m_activated = true;
        emit activated(m_active);
    } else if (state == NmActiveState::Deactivated) {
        m_ended = true;
        // NetworkManager reports the device's failure before the active connection's end, but
        // the device's properties may reach libnm's copy in the same turn: judge in the next.
        QTimer::singleShot(0, this, [this] {
            uint lastState = m_lastState;
            uint lastReason = m_lastReason;
            if (lastState != NmDeviceState::Failed && lastState > NmDeviceState::Unavailable) {
                const uint now = NmOperations::deviceState(m_device);
                if (now == NmDeviceState::Failed || now <= NmDeviceState::Unavailable) {
                    lastState = now;
                    lastReason = NmOperations::deviceStateReason(m_device);
                }
            }
            emit ended(lastState, lastReason);
        });
    }
}
