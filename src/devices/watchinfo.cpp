/*
 * Each read, whether from start, the timer or a direct call, goes through _updateWatchInfo, whose
 * reply handler stores the level and then emits the signals.
 */
#include "watchinfo.h"

#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"

WatchInfo::WatchInfo(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(defaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &WatchInfo::_updateWatchInfo);
}

void WatchInfo::setIntervalMs(int ms)
{
    m_timer.setInterval(ms);
    emit runningChanged();
}

void WatchInfo::start()
{
    // Reads at once, because the timer's first timeout comes only after a full interval.
    _updateWatchInfo();
    m_timer.start();
    emit runningChanged();
}

void WatchInfo::stop()
{
    m_timer.stop();
    emit runningChanged();
}

void WatchInfo::_updateWatchInfo()
{
    ComTavraConnectivityManager::instance()->getBiosensor(
        this, [this](const CallResult<QList<BiosensorElement>> &result) {
            if (!result.ok()) {
                Diagnostics::line(
                    QStringLiteral("watch info: cannot read Biosensor: ") + result.errorMessage);
                return;
            }
            const QList<BiosensorElement> &elements = *result.value;
            // Stored before biosensorRead, which is also the property's notifier. An empty list
            // gives -1, yet the check below keeps that from requesting a redraw.
            m_level = elements.isEmpty() ? -1 : elements.constFirst().fourth;
            emit biosensorRead(elements);
            if (!elements.isEmpty() && elements.constFirst().fourth <= redrawAtOrBelow)
                emit redrawRequested();
        });
}
