#include "aboutwidget.h"

#include "comtavraconnectivitymanager.h"
#include "deviceconfig.h"
#include "diagnostics.h"

#include <QTimer>
#include <QVariantMap>

namespace {
double s_timeScale = 1.0;

int scaled(int ms)
{
    return int(ms * s_timeScale);
}

// The configured cloud data, worked out once per process: one diagnostic line when the device
// is not provisioned, not one per opening of the page.
const CloudQrData &configuredCloud()
{
    static const CloudQrData cloud = [] {
        const DeviceConfig &config = DeviceConfig::instance();
        CloudQrData data = CloudQrData::fromConfig(config.qrText, config.publicKeyFile);
        if (!data.provisioned())
            Diagnostics::line(QStringLiteral("about: cloud link not provisioned: ") + data.problem);
        return data;
    }();
    return cloud;
}

QVariantMap row(const QString &icon, const QString &label, const std::optional<QString> &value,
    const QString &valueIcon = {}, const QString &action = {})
{
    return { { QStringLiteral("icon"), icon }, { QStringLiteral("label"), label },
        { QStringLiteral("filled"), value.has_value() || !valueIcon.isEmpty() },
        { QStringLiteral("value"), value.value_or(QString()) },
        { QStringLiteral("valueIcon"), valueIcon }, { QStringLiteral("action"), action } };
}
} // namespace

void AboutWidget::setTimeScale(double scale)
{
    s_timeScale = scale;
}

AboutWidget::AboutWidget(QObject *parent)
    : AboutWidget(ComTavraConnectivityManager::instance(), DeviceConfig::instance().machineId,
        DeviceConfig::instance().aboutPasscode, configuredCloud(), parent)
{ }

AboutWidget::AboutWidget(ComTavraConnectivityManager *manager, QString machineId, QString passcode,
    CloudQrData cloud, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_machineId(std::move(machineId))
    , m_passcode(std::move(passcode))
    , m_cloud(std::move(cloud))
{ }

QVariantList AboutWidget::rows() const
{
    std::optional<QString> deviceId;
    if (!m_deviceId.isNull())
        deviceId = m_deviceId;
    QVariantMap cloud;
    if (!m_cloudShown)
        cloud = row(QStringLiteral("cloud"), QStringLiteral("Zelmora Cloud"), std::nullopt);
    else if (m_cloud.provisioned())
        cloud = row(QStringLiteral("cloud"), QStringLiteral("Zelmora Cloud"), std::nullopt,
            QStringLiteral("check_circle"), QStringLiteral("cloud"));
    else
        cloud = row(QStringLiteral("cloud"), QStringLiteral("Zelmora Cloud"),
            QStringLiteral("not provisioned"));
    return { row(QStringLiteral("computer"), QStringLiteral("Device Id"), deviceId),
        row(QStringLiteral("device_hub"), QStringLiteral("Tavra Service"), m_serviceVersion), cloud,
        row(QStringLiteral("grid_view"), QStringLiteral("Tavra Shell"), m_shellVersion) };
}

void AboutWidget::start()
{
    if (m_started)
        return;
    m_started = true;
    loadMachineId();
    QTimer::singleShot(scaled(1000), this, [this] {
        m_shellVersion = shellVersion;
        emit rowsChanged();
    });
    QTimer::singleShot(scaled(1500), this, [this] {
        if (!m_manager)
            return;
        // A failed read leaves the spinner; the reason goes to standard output.
        m_manager->getVersion(this, [this](const ConnResult<QString> &r) {
            if (!r.ok()) {
                Diagnostics::line(QStringLiteral("about: cannot read the service version: ")
                    + r.errorName + QStringLiteral(": ") + r.errorMessage);
                return;
            }
            m_serviceVersion = *r.value;
            emit rowsChanged();
        });
    });
    QTimer::singleShot(scaled(3000), this, [this] {
        m_cloudShown = true;
        m_cloudReady = m_cloud.provisioned();
        emit rowsChanged();
    });
}

void AboutWidget::loadMachineId()
{
    m_deviceId = m_machineId.right(4);
    if (m_deviceId.isNull())
        m_deviceId = QLatin1String("");
    emit rowsChanged();
}

void AboutWidget::_connectCloudQR()
{
    if (!m_cloudReady)
        return;
    emit _showLockScreen();
}

void AboutWidget::_onPasscodeEntered(const QString &text)
{
    const bool valid = !m_passcode.isEmpty() && text == m_passcode;
    emit verification(valid);
}

void AboutWidget::_onPasscodeCancelled()
{
    emit lockScreenCancelled();
}
