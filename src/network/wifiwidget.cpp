/*
 * Wires the parts of the Wi-Fi page together and passes the user's actions on to them. Device news
 * enters from `m_device` and is handed to the available list, the panel and the join in a fixed
 * order; what the parts report leaves as this object's own signals. Apart from the selected tab,
 * the one state kept here is the name waiting for a forget confirmation: forgetNetwork() sets it,
 * and confirmForget() or forgetClosed() ends it.
 */
#include "wifiwidget.h"

#include "diagnostics.h"
#include "wifipasssheet.h"
#include "wifiwords.h"

WifiWidget::WifiWidget(QObject *parent)
    : QObject(parent)
{
    QObject::connect(
        &m_device, &WifiDeviceWatch::radioOffChanged, this, &WifiWidget::radioOffChanged);
    QObject::connect(
        &m_device, &WifiDeviceWatch::deviceReplaced, this, &WifiWidget::deviceReplaced);
    QObject::connect(
        &m_device, &WifiDeviceWatch::stateChanged, this, &WifiWidget::deviceStateChanged);
    QObject::connect(&m_device, &WifiDeviceWatch::changed, this, &WifiWidget::deviceWatch);
    QObject::connect(
        &m_available, &WifiAvailableNetworks::changed, this, &WifiWidget::availableChanged);
    QObject::connect(
        &m_available, &WifiAvailableNetworks::listHeldChanged, this, &WifiWidget::listHeldChanged);
    // The available list is told first, so whoever hears savedChanged() finds it already informed.
    QObject::connect(&m_saved, &WifiSavedProfiles::changed, this, [this] {
        m_available.savedChanged();
        emit savedChanged();
    });
    // Asks storedProfile() rather than ssids(): a network added since the last reload counts as
    // saved, one whose profiles are being deleted does not.
    m_available.setSavedRule(
        [this](const QString &ssid) { return !m_saved.storedProfile(ssid).isEmpty(); });
    QObject::connect(&m_saved, &WifiSavedProfiles::forgetRefused, this,
        [this](const QString &ssid) { emit snackBar(WifiWords::couldNotForget(ssid)); });
    QObject::connect(&m_panel, &WifiPairedPanel::changed, this, &WifiWidget::pairedChanged);
    QObject::connect(
        &m_panel, &WifiPairedPanel::disconnectingChanged, this, &WifiWidget::disconnectingChanged);
    // Panel and join inform each other: `activated` below has the panel built, and `taken` tells
    // the join that the panel has its connection.
    QObject::connect(&m_panel, &WifiPairedPanel::taken, &m_join, &WifiJoin::panelTaken);
    QObject::connect(&m_panel, &WifiPairedPanel::disconnected, this,
        [this](const QString &ssid) { emit snackBar(WifiWords::disconnected(ssid)); });
    QObject::connect(&m_join, &WifiJoin::connectingChanged, this, &WifiWidget::connectingChanged);
    QObject::connect(&m_join, &WifiJoin::snackBar, this, &WifiWidget::snackBar);
    QObject::connect(&m_join, &WifiJoin::activated, this, &WifiWidget::setPairedNetwork);
    QObject::connect(&m_join, &WifiJoin::sheetChanged, this, [this] {
        m_available.setSheetOpen(m_join.sheet() != nullptr);
        emit passwordSheetChanged();
    });
    // Devices coming and going (a driver loading late, NetworkManager restarting) and the stored
    // profiles are followed through libnm's signals; so is the device itself once found.
    m_device.start();
    // Started after the connections above, so nothing emitted by the first read is lost.
    m_saved.start();
    // Run once by hand: a device already activated gets its panel without waiting for a signal.
    deviceWatch();
}

WifiWidget::~WifiWidget() = default;

// A new device (or none): what was read from the old one goes with it. NetworkManager scans by
// itself from then on; the page asks once, and again only at the user's refresh.
void WifiWidget::deviceReplaced(bool availabilityChanged)
{
    // The join ends before the other parts turn to the new path, which is empty when no device is
    // left.
    m_join.interrupt();
    m_available.setDevice(m_device.device());
    m_panel.clear(WifiPairedPanel::Clear::All);
    // `available` only tells whether the path is empty, so one device taking another's place
    // leaves it true.
    if (availabilityChanged)
        emit availableDeviceChanged();
}

void WifiWidget::deviceStateChanged(uint newState, uint oldState, uint reason)
{
    // The join hears last, when list and panel have already taken up the new state.
    m_available.deviceMoved(newState, oldState);
    deviceWatch();
    m_join.deviceChanged(newState, reason);
}

// What the device's signals call: a device that came or went, the panel's connection taken up
// once it is activated with an address, and the end of a Disconnect.
void WifiWidget::deviceWatch()
{
    // Comes first because the lines below read the device path from `m_device`.
    m_device.check();
    if (isAvailable())
        m_panel.deviceMoved(m_device.device());
}

void WifiWidget::setSelectedTab(int tab)
{
    // Only 0 and 1 are tabs; -1 or 2 leaves the selection as it is, without a signal.
    if (tab == m_selectedTab || tab < 0 || tab > 1)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

void WifiWidget::setPairedNetwork(const QString &activeConnection)
{
    m_panel.show(m_device.device(), activeConnection);
}

void WifiWidget::connect(const QString &ssid, const QString &accessPoint, bool exists,
    const std::optional<QString> &password, const QString &rejectedProfile)
{
    m_join.connect(ssid, accessPoint, exists, password, rejectedProfile);
}

WifiPassSheet *WifiWidget::wifiPassBottomSheet(const QString &ssid, std::function<void()> onClose,
    std::function<void(const QString &)> onConnect, bool reEnterPassword)
{
    return m_join.openSheet(ssid, std::move(onClose), std::move(onConnect), reEnterPassword);
}

void WifiWidget::tapAvailable(int index)
{
    const QList<AvailableNetwork> rows = m_available.rows();
    const QStringList accessPoints = m_available.accessPoints();
    // Row and access point are matched by index, so it must lie in both lists: with 5 rows and 4
    // access points, index 4 is dropped. So is any tap during a join.
    if (isConnecting() || index < 0 || index >= rows.size() || index >= accessPoints.size())
        return;
    m_join.tap(rows.at(index), accessPoints.at(index));
}

void WifiWidget::tapSaved(int index)
{
    const QStringList saved = m_saved.ssids();
    if (index >= 0 && index < saved.size())
        forgetNetwork(saved.at(index));
}

void WifiWidget::forgetPaired()
{
    if (isPaired())
        forgetNetwork(pairedSsid());
}

void WifiWidget::forgetNetwork(const QString &ssid)
{
    // One question at a time: a second request is dropped, so the name confirmed is the name that
    // was shown.
    if (m_forgettingSsid)
        return;
    // Set before the signals, so a view answering from within forgetConfirmationRequested() finds
    // the name.
    m_forgettingSsid = ssid;
    emit forgettingChanged();
    emit forgetConfirmationRequested(QStringLiteral("Remove ") + ssid,
        QStringLiteral("Are you sure you want to forget ") + ssid);
}

void WifiWidget::confirmForget()
{
    if (!m_forgettingSsid)
        return;
    // Emptied before the deletion starts, so the forgetClosed() that follows as the dialog closes
    // finds nothing to do.
    const QString ssid = *std::exchange(m_forgettingSsid, std::nullopt);
    m_saved.forget(ssid);
    m_panel.clear(WifiPairedPanel::Clear::PanelOnly);
    emit forgettingChanged();
}

void WifiWidget::forgetClosed()
{
    // The view must call confirmForget() before this: once the name is reset here, a late
    // confirmation deletes nothing.
    if (!m_forgettingSsid)
        return;
    m_forgettingSsid.reset();
    emit forgettingChanged();
}

QString WifiWidget::radioOffText() const
{
    // Gives a text even while the radio is on; radioOff() tells whether it applies.
    return WifiWords::radioOff(radioBlocked());
}

void WifiWidget::turnOn()
{
    m_device.turnOn([this](const QString &error) {
        // The error text goes to the diagnostics only; the page gets plain words.
        Diagnostics::line(QStringLiteral("wifi: could not turn the radio on: ") + error);
        emit snackBar(WifiWords::couldNotTurnOn());
    });
}

void WifiWidget::disconnect()
{
    // Returns without a result: the message and the `disconnecting` state come later through the
    // panel's signals.
    m_panel.disconnect(m_device.device());
}
