#include "weighin.h"

#include "clock.h"
#include "diagnostics.h"
#include "popuplauncher.h"
#include "preferencesstore.h"
#include "provisionaldates.h"
#include "schedule.h"

WeighIn::WeighIn(QObject *parent)
    : QObject(parent)
{
    // The stored date decides when the timer fires: one moved later under it (and not told,
    // say because its write failed) re-arms it instead of lighting the button early.
    connect(&m_timer, &InstantTimer::timeout, this, [this] {
        const qint64 at
            = PreferencesStore::instance()->timeValue(Schedule::measureWeightAt).value_or(0);
        if (at != 0 && Clock::instance()->nowMs() < at) {
            m_timer.start(at);
            emit weighDueArmed(at);
            return;
        }
        emit weighDueReached();
    });
    // The next weigh-in's date can be moved under the timer (corrected after a clock step).
    connect(
        PreferencesStore::instance(), &PreferencesStore::changed, this, [this](const QString &key) {
            if (key != Schedule::measureWeightAt || !m_timer.isActive())
                return;
            const qint64 at
                = PreferencesStore::instance()->timeValue(Schedule::measureWeightAt).value_or(0);
            if (at != 0 && at != m_timer.instant()) {
                m_timer.start(at);
                emit weighDueArmed(at);
            }
        });
}

void WeighIn::startWeigh()
{
    // While a prompt is alive, another tap opens no second one.
    if (m_prompt)
        return;
    m_prompt = PopupLauncher::open(m_context, QStringLiteral("WeighInPrompt.qml"),
        { { QStringLiteral("weighIn"), QVariant::fromValue(this) } });
    if (m_prompt) {
        // QPointer is already null when destroyed is emitted, so promptShowing reads false by
        // then.
        connect(m_prompt, &QObject::destroyed, this, &WeighIn::promptShowingChanged);
        emit promptShowingChanged();
    }
}

void WeighIn::confirm()
{
    const qint64 dueAt = Clock::addDaysMs(Clock::instance()->now(), 4);
    const qint64 before
        = PreferencesStore::instance()->timeValue(Schedule::measureWeightAt).value_or(0);
    // The button was offered, so the stored time had come (or nothing was stored).
    m_dueBefore = before != 0 ? before : Clock::instance()->nowMs();
    // A failed write is printed by the store; the button goes away all the same.
    PreferencesStore::instance()->setValue(Schedule::measureWeightAt, dueAt);
    ProvisionalDates::instance()->written(Schedule::measureWeightAt, dueAt, { 4, 0 });
    emit weighDueCleared();
    m_timer.start(dueAt);
    emit weighDueArmed(dueAt);
    if (m_prompt) {
        QMetaObject::invokeMethod(m_prompt, "close");
        m_prompt->deleteLater();
    }
}

void WeighIn::readingEnded(bool weightTaken)
{
    if (!m_dueBefore)
        return;
    const qint64 before = *m_dueBefore;
    // Cleared first, so a second call for the same weigh-in does nothing.
    m_dueBefore.reset();
    if (weightTaken)
        return;
    Diagnostics::line(QStringLiteral("No weight taken: the weigh-in stays due"));
    PreferencesStore::instance()->setValue(Schedule::measureWeightAt, before);
    ProvisionalDates::instance()->written(Schedule::measureWeightAt, before, {});
    // Stopped after the write, because the changed handler can re-arm a timer that is still
    // active.
    m_timer.stop();
    emit weighDueReached();
}
