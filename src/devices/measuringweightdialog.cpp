/*
 * Runs one weigh-in popup from creation to deletion. measuringWeightDialog() makes the object,
 * starts its ticker and puts show() off by one event loop turn; show() listens to the manager's
 * scale signals and opens the QML popup. Readings, errors and health changes then go through the
 * apply methods, which update the state and emit contentChanged. Whichever way the popup closes,
 * finish() ends the dialog.
 */
#include "measuringweightdialog.h"

#include "comtavraconnectivitymanager.h"
#include "deviceconfig.h"
#include "diagnostics.h"
#include "popuplauncher.h"

#include <QDir>
#include <QQuickItem>
#include <QUrl>

namespace {
int s_tickMs = 1000;
int s_autoCloseMs = 20000;
int s_lostCloseMs = 5000;
} // namespace

// Shared by all dialogs. The tick length is read when a dialog is built, so a change does not
// reach an existing ticker; the two closing delays are read when their timer is set.
void MeasuringWeightDialog::setTimings(int tickMs, int autoCloseMs, int lostCloseMs)
{
    s_tickMs = tickMs;
    s_autoCloseMs = autoCloseMs;
    s_lostCloseMs = lostCloseMs;
}

int MeasuringWeightDialog::lostCloseMs()
{
    return s_lostCloseMs;
}

int MeasuringWeightDialog::tickMs()
{
    return s_tickMs;
}

int MeasuringWeightDialog::autoCloseMs()
{
    return s_autoCloseMs;
}

MeasuringWeightDialog::MeasuringWeightDialog(
    ComTavraConnectivityManager *stream, qreal screenHeight, qreal screenWidth, QObject *parent)
    : QObject(parent)
    , m_stream(stream)
    , m_screenHeight(screenHeight)
    , m_screenWidth(screenWidth)
{
    m_ticker.setInterval(s_tickMs);
    connect(&m_ticker, &QTimer::timeout, this, &MeasuringWeightDialog::tick);
}

QString MeasuringWeightDialog::weightText() const
{
    // The :: is needed: inside the class the plain name would find this member, which takes no
    // argument.
    return ::weightText(m_latest.weight);
}

QUrl MeasuringWeightDialog::invalidContactImage() const
{
    return QUrl::fromLocalFile(QDir(DeviceConfig::instance().assetsDir)
                                   .filePath(QStringLiteral("images/invalid_contact.png")));
}

// Counts only while the latest reading is in progress, and stops short of the last dot: after four
// counted ticks m_progress is 4 of 5, and the next tick stops the ticker. A complete reading sets
// 5 directly.
void MeasuringWeightDialog::tick()
{
    // Counts only; the dots show the count at the next rebuild.
    if (m_progress >= totalDotCount - 1) {
        m_ticker.stop();
        return;
    }
    if (m_inProgress)
        ++m_progress;
}

void MeasuringWeightDialog::applyRecord(const ScaleDataValue &data)
{
    // A scale that went away says so until the dialog closes; a late record changes nothing.
    if (scaleLost())
        return;
    m_hasData = true;
    m_latest = data;
    m_inProgress = data.inProgress;
    m_mode = weightDialogModeFor(data);
    if (m_mode == weightDialogMode::Complete) {
        // Stays true even if a later record brings another mode, so applyScaleHealth() ignores a
        // scale that goes idle or is lost afterwards.
        m_readingComplete = true;
        m_progress = totalDotCount;
        // Every complete rebuild schedules its own close; one that finds the dialog closed (and
        // this object gone) does nothing.
        QTimer::singleShot(s_autoCloseMs, this, [this] {
            if (m_open)
                close();
        });
    }
    m_shownProgress = m_progress;
    emit contentChanged();
}

void MeasuringWeightDialog::applyError()
{
    if (scaleLost())
        return;
    m_hasData = false;
    emit contentChanged();
}

void MeasuringWeightDialog::applyScaleHealth(scaleStatus status)
{
    if (m_readingComplete || scaleLost()
        || (status != scaleStatus::deviceLost && status != scaleStatus::idle))
        return;
    Diagnostics::line(QStringLiteral("Weigh-in ended without a reading: ") + toText(status));
    // Idle is a connected scale that stopped measuring (stepped off early): not a lost scale.
    m_mode = status == scaleStatus::idle ? weightDialogMode::Incomplete
                                         : weightDialogMode::Disconnected;
    // Needed when no reading came or the last event was an error: the flag would otherwise still
    // be false although the mode has something to say.
    m_hasData = true;
    m_ticker.stop();
    m_shownProgress = m_progress;
    emit contentChanged();
    QTimer::singleShot(s_lostCloseMs, this, [this] {
        if (m_open)
            close();
    });
}

void MeasuringWeightDialog::show(QQuickItem *context)
{
    if (m_stream) {
        connect(m_stream, &ComTavraConnectivityManager::scaleData, this,
            [this](const ComTavraConnectivityManagerScaleData &record) {
                applyRecord(record.body());
            });
        connect(m_stream, &ComTavraConnectivityManager::scaleDataError, this,
            [this](const ConnectivitySignalError &error) {
                // A scale's bad readings can come at any rate: counted, not printed each time.
                Diagnostics::lineCounted(
                    QStringLiteral("scale data"), QStringLiteral("scale data: ") + error.message());
                applyError();
            });
        connect(m_stream, &ComTavraConnectivityManager::scaleHealth, this,
            [this](const ComTavraConnectivityManagerScaleHealth &record) {
                applyScaleHealth(record.status());
            });
        m_stream->subscribe(ComTavraConnectivityManager::Stream::ScaleData);
        m_stream->subscribe(ComTavraConnectivityManager::Stream::ScaleHealth);
    }
    m_popup = PopupLauncher::open(context, QStringLiteral("MeasuringDialog.qml"),
        { { QStringLiteral("dialog"), QVariant::fromValue(this) } });
    // With no popup, nothing would report a close later, so finish() runs here and closed still
    // reaches whoever waits for it.
    if (!m_popup) {
        finish();
        return;
    }
    m_open = true;
    emit shown();
}

void MeasuringWeightDialog::close()
{
    if (m_popup)
        QMetaObject::invokeMethod(m_popup, "close");
    else
        finish();
}

void MeasuringWeightDialog::popupClosed()
{
    finish();
}

void MeasuringWeightDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_open = false;
    m_ticker.stop();
    if (m_stream)
        disconnect(m_stream, nullptr, this, nullptr);
    if (m_popup)
        m_popup->deleteLater();
    emit closed();
    // Deferred because the call may come from the popup or from this object's own timer, and
    // receivers of closed still read the outcome from it.
    deleteLater();
}

MeasuringWeightDialog *measuringWeightDialog(
    QQuickItem *context, ComTavraConnectivityManager *stream, qreal screenHeight, qreal screenWidth)
{
    // Owned by the context item: if that goes first, the dialog and its pending show() go too.
    auto *dialog = new MeasuringWeightDialog(stream, screenHeight, screenWidth, context);
    dialog->m_ticker.start();
    // The opener asks while it redraws; the dialog appears on the next turn of the event loop.
    QPointer<QQuickItem> where(context);
    QTimer::singleShot(0, dialog, [dialog, where] { dialog->show(where); });
    return dialog;
}
