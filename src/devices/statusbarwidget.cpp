/*
 * Keeps the latest Wi-Fi, biosensor and scale states for the status bar and turns the device
 * states into indicator values. Signals from the manager and the network client update the stored
 * state and then announce the change. Scale health events and Wi-Fi changes also lead to
 * redrawScale(), which opens a measuring dialog if the scale is transmitting and none is open, and
 * passes on the outcome when it closes.
 */
#include "statusbarwidget.h"

#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"
#include "measuringweightdialog.h"
#include "nmclient.h"
#include "wificonnectivityicon.h"

StatusBarWidget::StatusBarWidget(QObject *parent)
    : QObject(parent)
    , m_manager(ComTavraConnectivityManager::instance())
{
    // m_lastNmState also starts at 0, so _updateWifiStatus() returns early while the state is 0;
    // without this entry the icon and state would stay unset until the first change.
    const WifiConnectivityEntry unknown = WifiConnectivity::entryFor(0);
    m_wifi = { unknown.icon, unknown.state };

    connect(m_manager, &ComTavraConnectivityManager::biosensorHealth, this,
        [this](const ComTavraConnectivityManagerBiosensorHealth &record) {
            m_biosensor = record.status();
            emit biosensorChanged();
        });
    connect(m_manager, &ComTavraConnectivityManager::biosensorHealthError, this,
        [this](const ConnectivitySignalError &error) {
            // The service may repeat a bad signal at any rate: counted, not printed each time.
            Diagnostics::lineCounted(QStringLiteral("biosensor health"),
                QStringLiteral("biosensor health: ") + error.message());
            m_biosensor.reset();
            emit biosensorChanged();
        });
    connect(m_manager, &ComTavraConnectivityManager::scaleHealth, this,
        [this](const ComTavraConnectivityManagerScaleHealth &record) {
            m_scale = record.status();
            emit scaleChanged();
            redrawScale();
        });
    connect(m_manager, &ComTavraConnectivityManager::scaleHealthError, this,
        [this](const ConnectivitySignalError &error) {
            Diagnostics::lineCounted(
                QStringLiteral("scale health"), QStringLiteral("scale health: ") + error.message());
            // An empty value shows as Warning and never equals transmitting, so redrawScale()
            // opens nothing until a good record arrives.
            m_scale.reset();
            emit scaleChanged();
            redrawScale();
        });
    m_manager->subscribe(ComTavraConnectivityManager::Stream::BiosensorHealth);
    m_manager->subscribe(ComTavraConnectivityManager::Stream::ScaleHealth);

    // NetworkManager's state as libnm reports each change (every one, not samples of them); the
    // bar may be made while the client is still connecting at start-up and takes the state as
    // soon as the client has it.
    connect(
        NmClient::instance(), &NmClient::readyChanged, this, &StatusBarWidget::_updateWifiStatus);
    connect(NmClient::instance(), &NmClient::managerStateChanged, this,
        &StatusBarWidget::_updateWifiStatus);
    // Covers a client that was ready before the connections above were made.
    _updateWifiStatus();
}

StatusBarWidget::~StatusBarWidget() = default;

StatusState::Value StatusBarWidget::biosensorIndicatorFor(std::optional<biosensorStatus> latest)
{
    if (!latest)
        return StatusState::Warning;
    switch (*latest) {
    case biosensorStatus::deviceLost:
        return StatusState::Error;
    case biosensorStatus::connected:
        return StatusState::Good;
    case biosensorStatus::transmitting:
    case biosensorStatus::unknown:
        return StatusState::Warning;
    default:
        return StatusState::Empty;
    }
}

StatusState::Value StatusBarWidget::scaleIndicatorFor(std::optional<scaleStatus> latest)
{
    // The empty case must be tested first, since the value is read right after it.
    if (!latest || *latest == scaleStatus::unknown)
        return StatusState::Warning;
    return *latest == scaleStatus::unpaired ? StatusState::Error : StatusState::Good;
}

StatusState::Value StatusBarWidget::biosensorIndicator() const
{
    return biosensorIndicatorFor(m_biosensor);
}

StatusState::Value StatusBarWidget::scaleIndicator() const
{
    return scaleIndicatorFor(m_scale);
}

void StatusBarWidget::_updateWifiStatus()
{
    const uint state = NmClient::instance()->managerState();
    // Both client signals lead here, so the same state can arrive twice; the repeat must not
    // announce a change or redraw the scale.
    if (state == m_lastNmState)
        return;
    Diagnostics::line(QStringLiteral("########### new state: ") + WifiConnectivity::nameOf(state));
    m_lastNmState = state;
    const WifiConnectivityEntry entry = WifiConnectivity::entryFor(state);
    m_wifi = { entry.icon, entry.state };
    emit wifiChanged();
    // A redraw of the bar draws the scale indicator again.
    redrawScale();
}

void StatusBarWidget::redrawScale()
{
    if (m_scale != scaleStatus::transmitting || m_dialogOpen || !m_context)
        return;
    // Set before the dialog exists, because it is shown only on a later turn: a second
    // transmitting record in between finds the flag and opens nothing.
    m_dialogOpen = true;
    emit dialogOpenChanged();
    MeasuringWeightDialog *dialog
        = measuringWeightDialog(m_context, m_manager, m_screenHeight, m_screenWidth);
    // Connecting after creation is early enough, as even a failed show() emits closed only on a
    // later turn. Closing does not reopen the dialog by itself; that takes another scale health
    // event or Wi-Fi change while the scale is still transmitting.
    connect(dialog, &MeasuringWeightDialog::closed, this, [this, dialog] {
        m_dialogOpen = false;
        emit dialogOpenChanged();
        if (dialog->readingComplete() || dialog->scaleLost())
            emit weighInEnded(dialog->readingComplete());
    });
    // The popup is not up yet, so a receiver can still connect to the dialog's shown signal.
    emit measuringDialogOpened(dialog);
}
