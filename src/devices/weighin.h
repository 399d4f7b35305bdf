#pragma once

#include "instanttimer.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <qqmlintegration.h>

// The home screen's half of a weigh-in. `startWeigh` shows the "Step on Scale" prompt;
// "Continue" (`confirm`) stores when the next weigh-in falls due (now + 4 days, local calendar),
// tells the home screen to take the button away, and tells it again when that moment comes.
// The home screen owns one and connects weighDueCleared / weighDueReached to its `weighDue`.
class WeighIn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the prompt is shown (the home screen).
    Q_PROPERTY(QQuickItem *context MEMBER m_context NOTIFY contextChanged)
    Q_PROPERTY(bool promptShowing READ promptShowing NOTIFY promptShowingChanged)
    Q_PROPERTY(qint64 dueAt READ dueAt NOTIFY weighDueArmed)
public:
    explicit WeighIn(QObject *parent = nullptr);

    bool promptShowing() const { return !m_prompt.isNull(); }
    qint64 dueAt() const { return m_timer.isActive() ? m_timer.instant() : 0; }

    Q_INVOKABLE void startWeigh();
    // "Continue": store, clear, arm; the prompt then closes.
    Q_INVOKABLE void confirm();

signals:
    void contextChanged();
    void promptShowingChanged();
    void weighDueCleared();
    void weighDueArmed(qint64 instantMs);
    void weighDueReached();

private:
    QPointer<QQuickItem> m_context;
    QPointer<QObject> m_prompt;
    InstantTimer m_timer;
};
