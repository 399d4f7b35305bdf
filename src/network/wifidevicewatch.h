#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// The Wi-Fi page's device: the first wireless device, taken up again whenever it changes (after
// NetworkManager restarted, with new object paths and new objects, or when it appears after the
// page opened), the radio switch, and the device's every state change, followed through libnm's
// signals. Its active connection is followed too (state, addresses) until the page has shown it:
// its address may come after it is activated.
class WifiDeviceWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Follows devices coming and going, and reads what is there now.
    void start();
    QString device() const { return m_device; }
    bool radioOff() const { return m_radioOff; }
    // A hardware switch or the firmware keeps the radio off (rfkill's hard block).
    bool radioBlocked() const { return m_radioBlocked; }
    // Switching the radio on was asked and it is not on yet.
    bool turningOn() const { return m_turningOn; }
    // Asks NetworkManager to switch the radio on; a refusal's text goes to `refused`.
    void turnOn(std::function<void(const QString &error)> refused);
    // Reads the radio switch, takes up the device again when it has changed, and follows its
    // active connection.
    void check();

signals:
    // The radio's switch, its hardware block, or a switching on under way changed.
    void radioOffChanged();
    // Another device (or none) from now on: what was read from the old one goes with it.
    void deviceReplaced(bool availabilityChanged);
    // One transition of the device (libnm's "state-changed"), also one that lasts milliseconds.
    void stateChanged(uint newState, uint oldState, uint reason);
    // Something to read again: the device's active connection, its state or its addresses.
    void changed();

private:
    void followCandidate();

    QString m_device;
    bool m_radioOff = false;
    bool m_radioBlocked = false;
    bool m_turningOn = false;
    QPointer<QObject> m_devicesWatch;
    QPointer<QObject> m_stateWatch;
    QPointer<QObject> m_connectionWatch;
    QPointer<QObject> m_candidateWatch;
    QString m_candidate;
};

// A watch may be dropped from inside its own callback: it goes once that has returned, and its
// pointer is cleared at once.
inline void dropWatch(QPointer<QObject> &watch)
{
    if (watch)
        watch->deleteLater();
    watch = nullptr;
}
