#include "weighin.h"

#include "clock.h"
#include "popuplauncher.h"
#include "preferencesstore.h"
#include "schedule.h"

WeighIn::WeighIn(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &InstantTimer::timeout, this, &WeighIn::weighDueReached);
}

void WeighIn::startWeigh()
{
    if (m_prompt)
        return;
    m_prompt = PopupLauncher::open(m_context, QStringLiteral("WeighInPrompt.qml"),
        { { QStringLiteral("weighIn"), QVariant::fromValue(this) } });
    if (m_prompt) {
        connect(m_prompt, &QObject::destroyed, this, &WeighIn::promptShowingChanged);
        emit promptShowingChanged();
    }
}

void WeighIn::confirm()
{
    const qint64 dueAt = Clock::addDaysMs(Clock::instance()->now(), 4);
    // A failed write is printed by the store; the button goes away all the same.
    PreferencesStore::instance()->setValue(Schedule::measureWeightAt, dueAt);
    emit weighDueCleared();
    m_timer.start(dueAt);
    emit weighDueArmed(dueAt);
    if (m_prompt) {
        QMetaObject::invokeMethod(m_prompt, "close");
        m_prompt->deleteLater();
    }
}
