/*
 * Fills the page's rows in stages: start() sets the device id at once and arms three one-shot
 * timers, and each fill sets members and emits rowsChanged, after which rows() rebuilds the whole
 * list from those members. A tap on the ready cloud row asks for the lock screen, whose text comes
 * back to be compared with the passcode and is answered by the verification signal. The time scale
 * is shared by all instances and read when a timer is armed, so it has to be set before start().
 */
#include "aboutwidget.h"

#include "comtavraconnectivitymanager.h"
#include "deviceconfig.h"
#include "diagnostics.h"

#include <QTimer>
#include <QVariantMap>

const QString AboutWidget::shellVersion = QStringLiteral("v" TAVRA_SHELL_VERSION);

namespace {
double s_timeScale = 1.0;

constexpr int shellVersionMs = 1000;
constexpr int serviceVersionMs = 1500;
constexpr int cloudRowMs = 3000;

// The product is cut to whole milliseconds: at scale 0.125 the three delays become 125, 187 (from
// 187.5) and 375.
int scaled(int ms)
{
    return int(ms * s_timeScale);
}

// An icon alone is enough to count as filled, which the ready cloud row relies on; a present but
// empty string counts as well.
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

double AboutWidget::timeScale()
{
    return s_timeScale;
}

QList<int> AboutWidget::stageDelaysMs()
{
    return { scaled(shellVersionMs), scaled(serviceVersionMs), scaled(cloudRowMs) };
}

AboutWidget::AboutWidget(QObject *parent)
    : AboutWidget(ComTavraConnectivityManager::instance(), DeviceConfig::instance(), parent)
{ }

// The settings as checked at start (or at the last reload): a problem was printed then, once,
// not at every opening of the page.
AboutWidget::AboutWidget(
    ComTavraConnectivityManager *manager, const DeviceConfig &config, QObject *parent)
    : AboutWidget(manager, config.machineId, config.aboutPasscode,
        CloudQrData { config.cloudQrText, config.cloudProblem }, parent)
{ }

// The other constructors end here. The strings are held as this object's own, so a later change of
// the settings does not reach an open page.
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
    // Null means not loaded yet; an empty id is a filled row without text.
    if (!m_deviceId.isNull())
        deviceId = m_deviceId;
    QVariantMap cloud;
    // Tested first because m_cloudReady is also false before the timer fires, which would read as
    // "not provisioned" during the wait.
    if (!m_cloudShown)
        cloud = row(QStringLiteral("cloud"), QStringLiteral("Zelmora Cloud"), std::nullopt);
    else if (m_cloudReady)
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
    // A second call would arm the timers again and ask the service for its version twice.
    if (m_started)
        return;
    m_started = true;
    loadMachineId();
    QTimer::singleShot(scaled(shellVersionMs), this, [this] {
        m_shellVersion = shellVersion;
        emit rowsChanged();
    });
    QTimer::singleShot(scaled(serviceVersionMs), this, [this] {
        if (!m_manager)
            return;
        // A failed read leaves the spinner; the reason goes to standard output.
        m_manager->getVersion(this, [this](const CallResult<QString> &r) {
            if (!r.ok()) {
                Diagnostics::line(QStringLiteral("about: cannot read the service version: ")
                    + r.errorName + QStringLiteral(": ") + r.errorMessage);
                return;
            }
            m_serviceVersion = *r.value;
            emit rowsChanged();
        });
    });
    QTimer::singleShot(scaled(cloudRowMs), this, [this] {
        // Both flags are set before the signal, since its handlers read them through rows() and
        // cloudReady().
        m_cloudShown = true;
        // A malformed passcode could never be entered: the link counts as not provisioned.
        m_cloudReady = m_cloud.provisioned() && !m_passcode.isEmpty();
        emit rowsChanged();
    });
}

void AboutWidget::loadMachineId()
{
    // A shorter id is taken whole: "A17" stays "A17", while "TV-00412" gives "0412".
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
    // Without the first test an empty entry would match a passcode that is not set.
    const bool valid = !m_passcode.isEmpty() && text == m_passcode;
    emit verification(valid);
}

void AboutWidget::_onPasscodeCancelled()
{
    emit lockScreenCancelled();
}
