#include "deviceswidget.h"

#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"

namespace {
int s_delayMs = 3000;

bool isPaired(scaleStatus status)
{
    return status == scaleStatus::paired || status == scaleStatus::idle
        || status == scaleStatus::transmitting;
}

bool isPaired(biosensorStatus status)
{
    return status == biosensorStatus::paired || status == biosensorStatus::idle
        || status == biosensorStatus::connected || status == biosensorStatus::transmitting;
}

const QString scaleIcon = QStringLiteral("monitor_weight");
const QString watchIcon = QStringLiteral("watch");
} // namespace

void DevicesWidget::setDelayMs(int ms)
{
    s_delayMs = ms;
}

int DevicesWidget::delayMs()
{
    return s_delayMs;
}

DevicesWidget::DevicesWidget(QObject *parent)
    : DevicesWidget(DeviceType::Scale, ComTavraConnectivityManager::instance(), parent)
{ }

DevicesWidget::DevicesWidget(DeviceType type, ComTavraConnectivityManager *manager, QObject *parent)
    : QObject(parent)
    , m_deviceType(type)
    , m_manager(manager)
{ }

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

DevicesWidget::View DevicesWidget::view() const
{
    if (m_paired)
        return View::Paired;
    return m_available.isEmpty() ? View::Placeholder : View::List;
}

QVariantList DevicesWidget::availableDevicesForQml() const
{
    QVariantList rows;
    for (const DeviceListElement &d : m_available)
        rows.append(QVariantMap {
            { QStringLiteral("first"), d.name }, { QStringLiteral("second"), d.address } });
    return rows;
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

void DevicesWidget::onAvailable(const QList<DeviceListElement> &devices)
{
    m_available = devices;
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
            m_available.clear();
            redraw();
        });
    }
}

void DevicesWidget::onHealth(bool pairedStatus)
{
    if (!pairedStatus) {
        if (m_paired) {
            m_paired.reset();
            redraw();
        }
        return;
    }
    if (m_paired)
        return;
    m_paired = m_deviceType == DeviceType::Scale
        ? PairedDevice { QStringLiteral("DodU Scale"), scaleIcon, QStringLiteral("Connected") }
        : PairedDevice { QStringLiteral("BioSensor"), watchIcon, QStringLiteral("Connected") };
    m_connecting = -1;
    redraw();
}

void DevicesWidget::connect(int index)
{
    if (!m_manager || m_connecting >= 0 || index < 0 || index >= m_available.size())
        return;
    m_connecting = index;
    redraw();
    const QString address = m_available.at(index).address;
    // The reply's value is not used: the health record tells the outcome. An error reply means
    // no health record will come for this call, so the list is freed and the user told.
    auto done = [this](const ConnResult<bool> &r) {
        if (r.ok())
            return;
        Diagnostics::line(
            QStringLiteral("pairing failed: %1: %2").arg(r.errorName, r.errorMessage));
        m_connecting = -1;
        redraw();
        emit snackBar(QStringLiteral("Pairing failed: ") + r.errorName);
    };
    if (m_deviceType == DeviceType::Scale) {
        m_manager->callPairScale(address, this, done);
    } else {
        Diagnostics::line(QStringLiteral("##### pairing: ") + address);
        m_manager->callPairBiosensor(address, this, done);
    }
}

void DevicesWidget::disconnect()
{
    if (!m_manager)
        return;
    m_unpairing = true;
    redraw();
    // 3 s after the reply the mark and the paired view go; a failed call leaves both.
    auto done = [this](const ConnResult<bool> &r) {
        if (!r.ok()) {
            Diagnostics::line(
                QStringLiteral("unpairing failed: %1: %2").arg(r.errorName, r.errorMessage));
            return;
        }
        QTimer::singleShot(s_delayMs, this, [this] {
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
