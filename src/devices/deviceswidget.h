#pragma once

#include "connectivityrecords.h"
#include "devicelistmodel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>
#include <optional>
#include <qqmlintegration.h>

class ComTavraConnectivityManager;

// `DevicesWidget(deviceType)`: state of the devices page, on which the user pairs and unpairs the
// scale or the biosensor. It learns everything from the manager's signals: the outcome of a
// pairing only from the next health record. It listens from start() (or, in QML, once the view
// is complete) until it is destroyed; replies and timers that come later do nothing, because
// every callback and timer has this object as its context.
class DevicesWidget : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(DeviceType deviceType READ deviceType WRITE setDeviceType NOTIFY deviceTypeChanged)
    Q_PROPERTY(QString deviceIcon READ deviceIcon NOTIFY deviceTypeChanged)
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(DeviceListModel *devices READ deviceModel CONSTANT)
    Q_PROPERTY(bool connecting READ isConnecting NOTIFY viewChanged)
    Q_PROPERTY(QString connectingAddress READ connectingAddress NOTIFY viewChanged)
    Q_PROPERTY(bool unpairing READ unpairing NOTIFY viewChanged)
    // A pairing runs for a device no longer listed (a peripheral stops advertising once
    // connected): the page shows that it is busy, since no row carries the spinner.
    Q_PROPERTY(bool pairingUnlisted READ pairingUnlisted NOTIFY viewChanged)
    Q_PROPERTY(QString pairedTitle READ pairedTitle NOTIFY viewChanged)
    Q_PROPERTY(QVariantList pairedStatusRows READ pairedStatusRows NOTIFY viewChanged)
    // A finger is on the list (or it moves): new lists wait, so no row moves under the finger
    // and a tap lands on the device that was pressed. The latest waiting list is taken on the
    // turn of the event loop after the list is let go (the release is judged first).
    Q_PROPERTY(bool listHeld READ listHeld WRITE setListHeld NOTIFY listHeldChanged)
public:
    enum class DeviceType { Scale, Biosensor };
    Q_ENUM(DeviceType)
    enum class View { Placeholder, List, Paired };
    Q_ENUM(View)

    struct PairedDevice
    {
        QString title;
        QString statusIcon;
        QString statusValue;
    };

    static inline const QString pairingIncomplete = QStringLiteral("Pairing did not complete");

    explicit DevicesWidget(QObject *parent = nullptr);
    DevicesWidget(DeviceType type, ComTavraConnectivityManager *manager, QObject *parent = nullptr);

    // Both waits of the page (the biosensor list emptying, the unpairing mark) default to 3 s.
    static void setDelayMs(int ms);
    static int delayMs();
    // How long a pairing may go without a paired status before the row is freed, and an
    // unpairing without an answer before the button is (60 s).
    static void setPairingTimeoutMs(int ms);
    static int pairingTimeoutMs();

    DeviceType deviceType() const { return m_deviceType; }
    void setDeviceType(DeviceType type);
    QString deviceIcon() const;
    View view() const;
    DeviceListModel *deviceModel() const { return m_model; }
    const QList<DeviceListElement> &availableDevices() const { return m_model->devices(); }
    bool isConnecting() const { return !m_connecting.isEmpty(); }
    QString connectingAddress() const { return m_connecting; }
    // Position of the device being paired in the current list; -1 when none is (or it left).
    int connectingIndex() const { return m_model->indexOf(m_connecting); }
    bool unpairing() const { return m_unpairing; }
    bool pairingUnlisted() const { return isConnecting() && connectingIndex() < 0; }
    bool hasPairedDevice() const { return m_paired.has_value(); }
    QString pairedTitle() const { return m_paired ? m_paired->title : QString(); }
    QVariantList pairedStatusRows() const;
    bool listHeld() const { return m_listHeld; }
    void setListHeld(bool held);

    // Starts listening to the manager's streams for the page's device kind (once).
    void start();

    // Pair the device at `index` of the available devices; ignored while one is connecting.
    // (Not `connect`: that would hide QObject::connect.)
    Q_INVOKABLE void connectDevice(int index);
    // Pair the device with this address, as pressed by the user, wherever its row is now.
    Q_INVOKABLE void connectAddress(const QString &address);
    // Unpair the paired device of this kind (each tap sends a call).
    Q_INVOKABLE void disconnectDevice();

    void classBegin() override { }
    void componentComplete() override { start(); }

signals:
    void deviceTypeChanged();
    void viewChanged();
    void listHeldChanged();
    // A message for the page's snack bar, in plain words.
    void snackBar(const QString &text);

private:
    void onAvailable(const QList<DeviceListElement> &devices);
    // The rows become `devices` now, or once the list is let go.
    void setRows(const QList<DeviceListElement> &devices);
    void takeWaitingRows();
    void onHealth(bool pairedStatus);
    void pairingFailed(const QString &why);
    void unpairingFailed(const QString &name, const QString &why);
    void redraw();

    DeviceType m_deviceType = DeviceType::Scale;
    QPointer<ComTavraConnectivityManager> m_manager;
    bool m_started = false;
    DeviceListModel *m_model;
    QString m_connecting;
    QTimer m_pairingTimer;
    QTimer m_unpairingTimer;
    // Attempts are numbered: a late reply to an earlier one is not the outcome of a retry.
    quint64 m_pairingAttempt = 0;
    quint64 m_unpairingAttempt = 0;
    bool m_unpairing = false;
    std::optional<PairedDevice> m_paired;
    bool m_listHeld = false;
    std::optional<QList<DeviceListElement>> m_waitingRows;
};
