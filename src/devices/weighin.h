#pragma once

#include "instanttimer.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>
#include <qqmlintegration.h>

// The home screen's half of a weigh-in. `startWeigh` shows the "Step on Scale" prompt;
// "Continue" (`confirm`) stores when the next weigh-in falls due (now + 4 days, local calendar),
// tells the home screen to take the button away, and tells it again when that moment comes.
// The home screen owns one and connects weighDueCleared / weighDueReached to its `weighDue`.
// A weigh-in whose scale went away before a complete reading (`readingEnded(false)`) puts the
// due time back as it was before "Continue": the weigh-in stays due.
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
    // The measuring dialog's outcome after "Continue": a weight taken, or none.
    Q_INVOKABLE void readingEnded(bool weightTaken);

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
    // The due time before the latest "Continue", while no reading has ended it.
    std::optional<qint64> m_dueBefore;
};
