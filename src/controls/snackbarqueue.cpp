/*
 * Runs a first-in, first-out message queue on one single-shot timer. Timeout and manual dismissal
 * both go through dismiss(), which advances with next() or signals that nothing is shown.
 */
#include "snackbarqueue.h"

namespace {
int s_durationMs = 4000;
}

void SnackBarQueue::setDurationMs(int ms)
{
    s_durationMs = ms;
}

int SnackBarQueue::durationMs()
{
    return s_durationMs;
}

SnackBarQueue::SnackBarQueue(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarQueue::dismiss);
}

void SnackBarQueue::show(const QString &text)
{
    m_waiting.append(text);
    if (!m_shown)
        next();
    else
        emit currentChanged();
}

void SnackBarQueue::showNow(const QString &text)
{
    m_waiting.prepend(text);
    // Replaces the showing text without requeuing it and restarts the timer, so this one gets its
    // full duration.
    next();
}

void SnackBarQueue::dismiss()
{
    if (!m_shown)
        return;
    m_timer.stop();
    m_shown = false;
    if (m_waiting.isEmpty())
        emit currentChanged();
    else
        next();
}

void SnackBarQueue::next()
{
    // takeFirst() needs a non-empty list: callers add a text or check first.
    m_text = m_waiting.takeFirst();
    m_shown = true;
    m_timer.start(s_durationMs);
    emit currentChanged();
}
