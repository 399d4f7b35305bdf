#pragma once

#include "mainbuttonmodel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <qqmlintegration.h>

class InstantTimer;

// State of the home screen: the clock texts, the due flags of the main buttons (armed from the
// schedule store at the stored instants), the watch protocol panel and its countdown.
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
    Q_PROPERTY(QList<MainButtonModel> mainButtons READ mainButtons NOTIFY flagsChanged)
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY flagsChanged)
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
    QList<MainButtonModel> mainButtons() const;
    // Something on screen pulses (an active main button or "Tap to start").
    bool pulsing() const;

    void setSurveyDue(bool due);
    void setWeighDue(bool due);
    void setFollowUpDue(bool due);

    // The schedule poll: arms a one-shot task for each stored due time.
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

private:
    void armDue(const QString &key, qint64 instantMs, void (HomeScreenState::*setter)(bool));
    void updateCountdown();
    void completeProtocol();

    ClockTexts m_clock;
    bool m_surveyDue = false;
    bool m_weighDue = false;
    bool m_followUpDue = false;
    bool m_protocolRunning = false;
    bool m_protocolStartable = false;
    qint64 m_protocolDateTime = 0;
    QString m_countdownText;

    InstantTimer *scheduler_watch_complete = nullptr;
    QTimer m_clockTick;
    QTimer m_schedulePoll;
    QTimer m_countdownTick;
    // Tasks armed by the poll, by key and instant: the poll re-arms the same instant every 30 s,
    // and one pending task per instant is enough.
    QSet<QString> m_armed;
};
