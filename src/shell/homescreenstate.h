#pragma once

#include "mainbuttonlist.h"
#include "mainbuttonmodel.h"
#include "weighin.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <optional>
#include <qqmlintegration.h>

class InstantTimer;

// State of the home screen: the clock texts, the due flags of the main buttons (armed from the
// schedule store at the stored instants), the watch protocol panel and its countdown. It also
// owns what a tap on a main button does and every rule that turns a flag on or off, so the view
// only lays them out.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString timeText READ timeText NOTIFY clockChanged)
    Q_PROPERTY(QString meridiemText READ meridiemText NOTIFY clockChanged)
    Q_PROPERTY(QString weekdayText READ weekdayText NOTIFY clockChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY clockChanged)
    Q_PROPERTY(bool surveyDue READ surveyDue WRITE setSurveyDue NOTIFY flagsChanged)
    Q_PROPERTY(bool weighDue READ weighDue WRITE setWeighDue NOTIFY flagsChanged)
    Q_PROPERTY(bool followUpDue READ followUpDue WRITE setFollowUpDue NOTIFY flagsChanged)
    Q_PROPERTY(bool protocolRunning READ protocolRunning NOTIFY flagsChanged)
    Q_PROPERTY(bool protocolStartable READ protocolStartable NOTIFY flagsChanged)
    Q_PROPERTY(qint64 protocolDateTime READ protocolDateTime NOTIFY flagsChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownChanged)
    // The latest save of the schedule did not reach the disk: the screen says so until a save
    // succeeds (the schedule poll tries again).
    Q_PROPERTY(bool saveFailed READ saveFailed NOTIFY saveFailedChanged)
    // The five buttons as stable rows: a flag change updates a row in place.
    Q_PROPERTY(MainButtonList *mainButtonList READ mainButtonList CONSTANT)
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY flagsChanged)
    // The weigh-in the Weigh In button starts; its confirm and its return move `weighDue`.
    Q_PROPERTY(WeighIn *weighIn READ weighIn WRITE setWeighIn NOTIFY weighInChanged)
    // The schedule poll's period (30 s); tests shorten it to see the poll run.
    Q_PROPERTY(
        int schedulePollMs READ schedulePollMs WRITE setSchedulePollMs NOTIFY schedulePollMsChanged)
public:
    struct ClockTexts
    {
        QString time, meridiem, weekday, date;
    };

    explicit HomeScreenState(QObject *parent = nullptr);

    QString timeText() const { return m_clock.time; }
    QString meridiemText() const { return m_clock.meridiem; }
    QString weekdayText() const { return m_clock.weekday; }
    QString dateText() const { return m_clock.date; }
    bool surveyDue() const { return m_surveyDue; }
    bool weighDue() const { return m_weighDue; }
    bool followUpDue() const { return m_followUpDue; }
    bool protocolRunning() const { return m_protocolRunning; }
    bool protocolStartable() const { return m_protocolStartable; }
    qint64 protocolDateTime() const { return m_protocolDateTime; }
    QString countdownText() const { return m_countdownText; }
    bool saveFailed() const;
    QList<MainButtonModel> mainButtons() const;
    MainButtonList *mainButtonList() { return &m_buttonList; }
    // Something on screen pulses (an active main button or "Tap to start").
    bool pulsing() const;
    WeighIn *weighIn() const { return m_weighIn; }
    void setWeighIn(WeighIn *weighIn);
    int schedulePollMs() const { return m_schedulePoll.interval(); }
    // The clock texts' tick (60 s); tests shorten it to see the tick run.
    int clockTickMs() const { return m_clockTick.interval(); }
    void setClockTickMs(int ms);
    void setSchedulePollMs(int ms);
    bool schedulePollRunning() const { return m_schedulePoll.isActive(); }

    void setSurveyDue(bool due);
    void setWeighDue(bool due);
    void setFollowUpDue(bool due);

    // A tap on main button `index` (0 to 4): runs its action while it is active, else nothing.
    Q_INVOKABLE void tapMainButton(int index);

    // The schedule poll: saves again after a failed save, and arms a one-shot task for each
    // stored due time.
    Q_INVOKABLE void loadPref();
    // The test schedule run on "Activate Protocol".
    Q_INVOKABLE void testloadPref();
    // Reloads the protocol panel from "protocol_till".
    Q_INVOKABLE void loadProtocolPref();
    // Tap on the watch panel or "Start Monitoring": asks the view for the right dialog.
    Q_INVOKABLE void protocolOnTap();
    // "Start" in the home screen's start dialog.
    Q_INVOKABLE void startProtocol();
    void _getTime();

    static ClockTexts clockTexts(const QDateTime &local);
    static QString countdownText(qint64 msLeft);
    // "yyyy-MM-dd – kk:mm:ss" with hours 01 to 24.
    static QString testScheduleStamp(const QDateTime &local);

signals:
    void clockChanged();
    void flagsChanged();
    void countdownChanged();
    void showRunningDialog();
    void showStartDialog();
    void protocolCompleted();
    void weighInChanged();
    void schedulePollMsChanged();
    void saveFailedChanged();

private:
    void armDue(const QString &key, qint64 instantMs, void (HomeScreenState::*setter)(bool));
    void updateCountdown();
    void completeProtocol();
    void showRunning(qint64 till);
    void clockStepped();
    // The stored end of the running protocol when it differs from the one shown and is still
    // ahead; none otherwise.
    std::optional<qint64> movedProtocolEnd() const;
    void surveyStarted(bool crucial);

    ClockTexts m_clock;
    bool m_surveyDue = false;
    bool m_weighDue = false;
    bool m_followUpDue = false;
    bool m_protocolRunning = false;
    bool m_protocolStartable = false;
    qint64 m_protocolDateTime = 0;
    QString m_countdownText;
    MainButtonList m_buttonList;
    QPointer<WeighIn> m_weighIn;

    InstantTimer *scheduler_watch_complete = nullptr;
    InstantTimer *m_stepWatch = nullptr;
    QTimer m_clockTick;
    QTimer m_schedulePoll;
    QTimer m_countdownTick;
    // Tasks armed by the poll, by key and instant: the poll re-arms the same instant every 30 s,
    // and one pending task per instant is enough.
    QSet<QString> m_armed;
};
