#pragma once

#include "nmoperations.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// One join of the Wi-Fi page, tied to the active connection NetworkManager made for it (the path
// "ActivateConnection" returned, or the one already under way for the network tapped). The
// device's transitions count only while the device holds that active connection: an autoconnect
// that NetworkManager started for the same profile, and tears down for this one, is not this
// join. The outcome comes from the active connection's own "StateChanged"; the device's reason
// at its failure says why. What arrives before the path is known is kept and replayed.
class JoinAttempt : public QObject
{
    Q_OBJECT
public:
    JoinAttempt(const QString &ssid, const QString &accessPoint, const QString &device,
        QObject *parent = nullptr);

    QString ssid() const { return m_ssid; }
    QString accessPoint() const { return m_accessPoint; }
    // The access point as it was when the user tapped it (it may be gone by the end).
    NmAccessPointInfo accessPointSeen() const { return m_seen; }
    QString device() const { return m_device; }
    QString activeConnection() const { return m_active; }

    // The stored profile joined, and whether this attempt added it.
    QString profile;
    bool newProfile = false;
    // "ActivateConnection" sent (or an activation under way adopted).
    bool requested = false;
    // The re-entry sheet was opened for it.
    bool rejected = false;

    // Ties the attempt to its active connection and replays what arrived before.
    void follow(const QString &activeConnection);
    // One transition of the device (libnm's "state-changed"), forwarded by the page.
    void deviceChanged(uint newState, uint reason);

signals:
    // The device asked for the key on this attempt's connection (need-auth).
    void keyRejected();
    // The active connection is activated.
    void activated(const QString &activeConnection);
    // The active connection is deactivated: the device's last state while it held it (or the
    // device's state now, when it let go first, as when it becomes unavailable) and its reason.
    void ended(uint deviceState, uint deviceReason);

private:
    struct DeviceStep
    {
        uint state;
        uint reason;
        QString active;
    };
    struct ActiveStep
    {
        QString path;
        uint state;
        uint reason;
    };
    void deviceStep(const DeviceStep &step);
    void activeStep(uint state, uint reason);

    QString m_ssid;
    QString m_accessPoint;
    QString m_device;
    NmAccessPointInfo m_seen;
    QString m_active;
    QList<DeviceStep> m_earlyDevice;
    QList<ActiveStep> m_earlyActive;
    bool m_heldByDevice = false; // the device has held the active connection at least once
    bool m_keyAsked = false;
    bool m_activated = false;
    bool m_ended = false;
    uint m_lastState = 0;
    uint m_lastReason = 0;
    QPointer<QObject> m_activeWatch;
};
