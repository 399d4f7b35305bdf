#include "deviceswidget.h"

#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"
#include "healthdiagnostics.h"

#include <utility>

namespace {
int s_delayMs = 3000;
// Shared by all widgets and used for unpairing too; a new value applies to timers started
// afterwards.
int s_pairingTimeoutMs = 60000;

bool isPaired(scaleStatus status)
{
    return status == scaleStatus::paired || status == scaleStatus::idle
        || status == scaleStatus::transmitting;
}

// Reconnecting, pairing and disconnecting count as not paired, so through onHealth any of them
// takes an open paired view down.
bool isPaired(biosensorStatus status)
{
    return status == biosensorStatus::paired || status == biosensorStatus::idle
        || status == biosensorStatus::connected || status == biosensorStatus::transmitting;
}

const QString scaleIcon = QStringLiteral("monitor_weight");
const QString watchIcon = QStringLiteral("watch");

QString pairedTitleFor(DevicesWidget::DeviceType type)
{
    return type == DevicesWidget::DeviceType::Scale ? QStringLiteral("DodU Scale")
                                                    : QStringLiteral("BioSensor");
}
} // namespace

void DevicesWidget::setDelayMs(int ms)
{
    s_delayMs = ms;
}

int DevicesWidget::delayMs()
{
    return s_delayMs;
}

void DevicesWidget::setPairingTimeoutMs(int ms)
{
    s_pairingTimeoutMs = ms;
}

int DevicesWidget::pairingTimeoutMs()
{
    return s_pairingTimeoutMs;
}

DevicesWidget::DevicesWidget(QObject *parent)
    : DevicesWidget(DeviceType::Scale, ComTavraConnectivityManager::instance(), parent)
{ }

DevicesWidget::DevicesWidget(DeviceType type, ComTavraConnectivityManager *manager, QObject *parent)
    : QObject(parent)
    , m_deviceType(type)
    , m_manager(manager)
    , m_model(new DeviceListModel(this))
{
    m_pairingTimer.setSingleShot(true);
    QObject::connect(&m_pairingTimer, &QTimer::timeout, this, [this] {
        pairingFailed(QStringLiteral("no paired status within %1 ms").arg(s_pairingTimeoutMs));
    });
    m_unpairingTimer.setSingleShot(true);
    QObject::connect(&m_unpairingTimer, &QTimer::timeout, this, [this] {
        unpairingFailed(m_paired ? m_paired->title : pairedTitleFor(m_deviceType),
            QStringLiteral("no answer within %1 ms").arg(s_pairingTimeoutMs));
    });
}

// Fixed once started, because start() has then connected the signals of one type only.
void DevicesWidget::setDeviceType(DeviceType type)
{
    if (m_started || type == m_deviceType)
        return;
    m_deviceType = type;
    emit deviceTypeChanged();
}

QString DevicesWidget::deviceIcon() const
{
    return m_deviceType == DeviceType::Scale ? scaleIcon : watchIcon;
}

// The paired view wins even over a filled list, which shows again when m_paired is cleared.
DevicesWidget::View DevicesWidget::view() const
{
    if (m_paired)
        return View::Paired;
    return m_model->count() == 0 ? View::Placeholder : View::List;
}

QVariantList DevicesWidget::pairedStatusRows() const
{
    if (!m_paired)
        return {};
    const QVariantMap value { { QStringLiteral("first"), m_paired->statusIcon },
        { QStringLiteral("second"), m_paired->statusValue } };
    return { QVariantMap { { QStringLiteral("first"), QStringLiteral("Status") },
        { QStringLiteral("second"), value } } };
}

void DevicesWidget::redraw()
{
    emit viewChanged();
}

// Runs once, as a second pass would connect the lambdas again and handle each record twice. The
// signals are connected before subscribe() so that the first record finds a listener.
void DevicesWidget::start()
{
    if (m_started || !m_manager)
        return;
    m_started = true;
    using Manager = ComTavraConnectivityManager;
    if (m_deviceType == DeviceType::Scale) {
        QObject::connect(m_manager, &Manager::availableScales, this,
            [this](const ComTavraConnectivityManagerAvailableScales &r) { onAvailable(r.body()); });
        QObject::connect(m_manager, &Manager::scaleHealth, this,
            [this](const ComTavraConnectivityManagerScaleHealth &r) {
                onHealth(isPaired(r.status()));
            });
        m_manager->subscribe(Manager::Stream::AvailableScales);
        m_manager->subscribe(Manager::Stream::ScaleHealth);
    } else {
        QObject::connect(m_manager, &Manager::availableBiosensors, this,
            [this](const ComTavraConnectivityManagerAvailableBiosensors &r) {
                onAvailable(r.body());
            });
        QObject::connect(m_manager, &Manager::biosensorHealth, this,
            [this](const ComTavraConnectivityManagerBiosensorHealth &r) {
                Diagnostics::line(QStringLiteral("###### biosensor status: ") + toText(r.status()));
                onHealth(isPaired(r.status()));
            });
        m_manager->subscribe(Manager::Stream::AvailableBiosensors);
        m_manager->subscribe(Manager::Stream::BiosensorHealth);
    }
}

void DevicesWidget::setListHeld(bool held)
{
    if (held == m_listHeld)
        return;
    m_listHeld = held;
    emit listHeldChanged();
    // Not at once: the release that lets go of the list is still being delivered, and its row
    // must still be where the finger went down.
    if (!held && m_waitingRows)
        QTimer::singleShot(0, this, &DevicesWidget::takeWaitingRows);
}

void DevicesWidget::setRows(const QList<DeviceListElement> &devices)
{
    if (m_listHeld) {
        m_waitingRows = devices;
        return;
    }
    m_waitingRows.reset();
    m_model->setDevices(devices);
}

void DevicesWidget::takeWaitingRows()
{
    if (m_listHeld || !m_waitingRows)
        return;
    setRows(*std::exchange(m_waitingRows, std::nullopt));
    // The scale page keeps a list under its paired view silently, as when it arrives.
    if (m_deviceType != DeviceType::Scale || !m_paired)
        redraw();
}

void DevicesWidget::onAvailable(const QList<DeviceListElement> &devices)
{
    setRows(devices);
    if (m_deviceType == DeviceType::Scale) {
        // Under the paired view the list is kept silently until the paired view goes.
        if (!m_paired)
            redraw();
        return;
    }
    redraw();
    // Each empty record empties whatever list is stored 3 s later, also one that came in
    // meanwhile.
    if (devices.isEmpty()) {
        QTimer::singleShot(s_delayMs, this, [this] {
            setRows({});
            redraw();
        });
    }
}

// A status that is not paired matters only while the paired view is up: during a pairing attempt
// it leaves the attempt running.
void DevicesWidget::onHealth(bool pairedStatus)
{
    if (!pairedStatus) {
        if (m_paired) {
            m_paired.reset();
            // The Disconnect spinner belongs to the paired view: it goes with it.
            m_unpairing = false;
            m_unpairingTimer.stop();
            redraw();
        }
        return;
    }
    // Further paired records, such as idle after connected, leave the device and a running
    // unpairing as they are.
    if (m_paired)
        return;
    m_paired = m_deviceType == DeviceType::Scale
        ? PairedDevice { pairedTitleFor(m_deviceType), scaleIcon, QStringLiteral("Connected") }
        : PairedDevice { pairedTitleFor(m_deviceType), watchIcon, QStringLiteral("Connected") };
    // The health record carries no address, so any paired status ends the pending attempt. With
    // m_connecting empty, a late reply to it is ignored.
    m_connecting.clear();
    m_model->setConnecting({});
    m_pairingTimer.stop();
    redraw();
}

void DevicesWidget::pairingFailed(const QString &why)
{
    if (m_connecting.isEmpty())
        return;
    // Without the address: it names the patient's own device.
    Diagnostics::line(QStringLiteral("pairing failed: ") + why);
    m_connecting.clear();
    m_model->setConnecting({});
    m_pairingTimer.stop();
    redraw();
    emit snackBar(pairingIncomplete);
}

void DevicesWidget::connectDevice(int index)
{
    if (index < 0 || index >= m_model->count())
        return;
    connectAddress(m_model->devices().at(index).address);
}

void DevicesWidget::connectAddress(const QString &address)
{
    if (!m_manager || isConnecting() || m_model->indexOf(address) < 0)
        return;
    m_connecting = address;
    m_model->setConnecting(address);
    m_pairingTimer.start(s_pairingTimeoutMs);
    const quint64 attempt = ++m_pairingAttempt;
    redraw();
    // The health record tells the outcome, not the reply's value: a service may answer false
    // and report the device paired a moment later, so false is only written down and the row
    // waits on. An error reply means no outcome will come for this call, and so does a long
    // silence: the row is freed and the user told. A reply to an earlier attempt (given up, then
    // tried again) says nothing about this one.
    auto done = [this, address, attempt](const CallResult<bool> &r) {
        if (attempt != m_pairingAttempt || address != m_connecting)
            return;
        if (!r.ok())
            pairingFailed(r.errorName + QStringLiteral(": ") + r.errorMessage);
        else if (!*r.value)
            Diagnostics::line(QStringLiteral("pairing %1: the service answered false; waiting "
                                             "for its health signal")
                                  .arg(address));
    };
    if (m_deviceType == DeviceType::Scale) {
        m_manager->callPairScale(address, this, done);
    } else {
        HealthDiagnostics::line(QStringLiteral("##### pairing: ") + address);
        m_manager->callPairBiosensor(address, this, done);
    }
}

void DevicesWidget::disconnectDevice()
{
    if (!m_manager)
        return;
    m_unpairing = true;
    m_unpairingTimer.start(s_pairingTimeoutMs);
    const quint64 attempt = ++m_unpairingAttempt;
    redraw();
    const QString name = m_paired ? m_paired->title : pairedTitleFor(m_deviceType);
    // 3 s after the reply the mark and the paired view go, whatever its value: a false is only
    // written down, and a later health record with a paired status brings the paired view back.
    // An error (the service restarting, refusing) or no answer in time frees the button and
    // says so; a reply to an earlier tap is not the outcome of the latest one.
    auto done = [this, name, attempt](const CallResult<bool> &r) {
        if (attempt != m_unpairingAttempt || !m_unpairing)
            return;
        if (!r.ok()) {
            unpairingFailed(name, r.errorName + QStringLiteral(": ") + r.errorMessage);
            return;
        }
        if (!*r.value)
            Diagnostics::line(QStringLiteral("unpairing: the service answered false"));
        m_unpairingTimer.stop();
        QTimer::singleShot(s_delayMs, this, [this, attempt] {
            if (attempt != m_unpairingAttempt)
                return;
            m_unpairing = false;
            m_paired.reset();
            redraw();
        });
    };
    if (m_deviceType == DeviceType::Scale)
        m_manager->callUnpairScale(this, done);
    else
        m_manager->callUnpairBiosensor(this, done);
}

// m_paired is left alone, so the paired view stays and the button can be tried again. The guard
// keeps a late call from showing a second message.
void DevicesWidget::unpairingFailed(const QString &name, const QString &why)
{
    if (!m_unpairing)
        return;
    Diagnostics::line(QStringLiteral("unpairing failed: ") + why);
    m_unpairing = false;
    m_unpairingTimer.stop();
    redraw();
    emit snackBar(QStringLiteral("Could not unpair ") + name);
}
