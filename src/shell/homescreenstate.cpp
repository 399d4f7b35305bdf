#include "homescreenstate.h"

#include "clock.h"
#include "diagnostics.h"
#include "healthdiagnostics.h"
#include "instanttimer.h"
#include "preferencesstore.h"
#include "provisionaldates.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "weighin.h"
#include "widgetnavigator.h"

#include <QJsonArray>
#include <QLocale>

namespace {
constexpr int defaultClockTickMs = 60 * 1000;
constexpr int defaultSchedulePollMs = 30 * 1000;
// Far enough never to come; its timer only serves to learn of a clock step at once.
constexpr qint64 stepWatchInstantMs = qint64(4102444800) * 1000; // 2100-01-01
} // namespace

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
{
    Diagnostics::line(QStringLiteral("print init started"));
    scheduler_watch_complete = new InstantTimer(this);
    connect(
        scheduler_watch_complete, &InstantTimer::timeout, this, &HomeScreenState::completeProtocol);

    m_buttonList.update(mainButtons());
    connect(
        this, &HomeScreenState::flagsChanged, this, [this] { m_buttonList.update(mainButtons()); });
    connect(SurveyController::instance(), &SurveyController::surveyStarted, this,
        &HomeScreenState::surveyStarted);
    // A survey left unanswered is still due: the poll brings its button back now, not in 30 s.
    connect(SurveyController::instance(), &SurveyController::surveyLeft, this,
        &HomeScreenState::loadPref);

    auto *navigator = WidgetNavigator::instance();
    connect(navigator, &WidgetNavigator::signalStartTestChanged, this, [this] {
        Diagnostics::line(QStringLiteral("signalStartTest"));
        loadProtocolPref();
        testloadPref();
    });
    connect(navigator, &WidgetNavigator::signalRefreshPrefChanged, this, [this] {
        Diagnostics::line(QStringLiteral("signalRefreshPref"));
        loadProtocolPref();
    });

    // A step of the wall clock (NTP, the RTC) redraws the clock and the date now rather than at
    // the next tick, and takes up a protocol end corrected for it. The due dates are corrected
    // by the first listener to the step: made here before connecting, it runs first.
    ProvisionalDates::instance();
    connect(Clock::instance(), &Clock::stepped, this, &HomeScreenState::clockStepped);
    connect(Clock::instance(), &Clock::jumped, this, &HomeScreenState::clockStepped);
    // The kernel tells an armed wall-clock timer when the clock is set; with no due task armed
    // this one keeps that news coming.
    m_stepWatch = new InstantTimer(this);
    connect(m_stepWatch, &InstantTimer::timeout, this,
        [this] { m_stepWatch->start(stepWatchInstantMs); });
    m_stepWatch->start(stepWatchInstantMs);

    connect(PreferencesStore::instance(), &PreferencesStore::saveFailingChanged, this,
        &HomeScreenState::saveFailedChanged);

    _getTime();
    m_clockTick.setInterval(defaultClockTickMs);
    connect(&m_clockTick, &QTimer::timeout, this, &HomeScreenState::_getTime);
    m_clockTick.start();

    loadPref();
    loadProtocolPref();
    m_schedulePoll.setInterval(defaultSchedulePollMs);
    connect(&m_schedulePoll, &QTimer::timeout, this, &HomeScreenState::loadPref);
    m_schedulePoll.start();

    m_countdownTick.setInterval(1000);
    connect(&m_countdownTick, &QTimer::timeout, this, &HomeScreenState::updateCountdown);
}

QList<MainButtonModel> HomeScreenState::mainButtons() const
{
    // Row order is a contract: the view's index comes back to tapMainButton and is looked up in
    // this same list. The Sync Issue row is never active, but it holds its place so that Start
    // Monitoring stays at index 4.
    return {
        { m_surveyDue, QColor(0xFF33C600), QStringLiteral("question_answer"), true,
            QStringLiteral("Survey"), MainButtonModel::Action::Survey },
        { m_weighDue, QColor(0xFF33C600), QStringLiteral("monitor_weight"), false,
            QStringLiteral("Weigh In"), MainButtonModel::Action::WeighIn },
        { m_followUpDue, QColor(0xFF02BFD4), QStringLiteral("check_circle"), false,
            QStringLiteral("FollowUp"), MainButtonModel::Action::FollowUp },
        { false, QColor(), QStringLiteral("cloud_off"), false, QStringLiteral("Sync Issue"),
            MainButtonModel::Action::None },
        { m_protocolStartable, QColor(0xFFF5B100), QStringLiteral("watch"), false,
            QStringLiteral("Start Monitoring"), MainButtonModel::Action::Protocol },
    };
}

void HomeScreenState::tapMainButton(int index)
{
    const QList<MainButtonModel> buttons = mainButtons();
    // The rows are rebuilt from the flags at the moment of the tap, so a tap that arrives after
    // its flag was cleared does nothing.
    if (index < 0 || index >= buttons.size() || !buttons.at(index).isActive)
        return;
    switch (buttons.at(index).callBack) {
    case MainButtonModel::Action::Survey:
        SurveyController::instance()->startSurvey(false);
        break;
    case MainButtonModel::Action::FollowUp:
        SurveyController::instance()->startSurvey(true);
        break;
    case MainButtonModel::Action::WeighIn:
        // The QPointer is null before a weigh-in is set and after it is destroyed. The tap itself
        // leaves the due flag alone; weighDueCleared turns it off.
        if (m_weighIn)
            m_weighIn->startWeigh();
        break;
    case MainButtonModel::Action::Protocol:
        protocolOnTap();
        break;
    case MainButtonModel::Action::None:
        break;
    }
}

void HomeScreenState::surveyStarted(bool crucial)
{
    // Starting a survey clears only its own button.
    if (crucial)
        setFollowUpDue(false);
    else
        setSurveyDue(false);
}

void HomeScreenState::setWeighIn(WeighIn *weighIn)
{
    if (m_weighIn == weighIn)
        return;
    // Without this, a replaced weigh-in that is still alive would go on moving the flag.
    if (m_weighIn)
        disconnect(m_weighIn, nullptr, this, nullptr);
    m_weighIn = weighIn;
    if (m_weighIn) {
        // Confirming the prompt takes the button away; the moment it falls due again brings it
        // back.
        connect(m_weighIn, &WeighIn::weighDueCleared, this, [this] { setWeighDue(false); });
        connect(m_weighIn, &WeighIn::weighDueReached, this, [this] { setWeighDue(true); });
    }
    emit weighInChanged();
}

void HomeScreenState::setClockTickMs(int ms)
{
    // Zero or less is ignored: a QTimer with interval 0 fires on every pass of the event loop.
    if (ms > 0)
        m_clockTick.setInterval(ms);
}

void HomeScreenState::setSchedulePollMs(int ms)
{
    if (ms <= 0 || ms == m_schedulePoll.interval())
        return;
    m_schedulePoll.setInterval(ms);
    emit schedulePollMsChanged();
}

bool HomeScreenState::pulsing() const
{
    return m_surveyDue || m_weighDue || m_followUpDue || m_protocolStartable;
}

void HomeScreenState::setSurveyDue(bool due)
{
    // The signal goes out on a real change only, because it rebuilds the button rows and
    // re-evaluates the bound properties.
    if (m_surveyDue != due) {
        m_surveyDue = due;
        emit flagsChanged();
    }
}

void HomeScreenState::setWeighDue(bool due)
{
    if (m_weighDue != due) {
        m_weighDue = due;
        emit flagsChanged();
    }
}

void HomeScreenState::setFollowUpDue(bool due)
{
    if (m_followUpDue != due) {
        m_followUpDue = due;
        emit flagsChanged();
    }
}

void HomeScreenState::armDue(
    const QString &key, qint64 instantMs, void (HomeScreenState::*setter)(bool))
{
    // The instant is part of the id, so a moved due time counts as a new task: a key k armed for
    // 5000 is k@5000, and moving it to 9000 arms k@9000 beside it.
    const QString id = key + QLatin1Char('@') + QString::number(instantMs);
    if (m_armed.contains(id))
        return;
    m_armed.insert(id);
    InstantTimer::at(instantMs, this, [this, id, key, setter] {
        // Removed before the checks below, so that after an early return a later poll can arm the
        // same instant again.
        m_armed.remove(id);
        // The survey on screen keeps its due time until it is graded: its button stays dark
        // under it, and comes back only if the survey is left.
        // The stored date may have moved since it was armed (corrected after a clock step):
        // the next poll arms the new one.
        const qint64 stored = PreferencesStore::instance()->timeValue(key).value_or(0);
        // If the task was armed for 5000 and the stored time is now 9000, firing at 5000 stops
        // here. A missing or zero value means that nothing is due any more.
        if (stored == 0 || Clock::instance()->nowMs() < stored)
            return;
        const bool crucial = key == Schedule::crucialSymptomsAt;
        if ((crucial || key == Schedule::surveyAt)
            && SurveyController::instance()->surveyRunning(crucial))
            return;
        (this->*setter)(true);
    });
}

bool HomeScreenState::saveFailed() const
{
    return PreferencesStore::instance()->saveFailing();
}

void HomeScreenState::loadPref()
{
    auto *store = PreferencesStore::instance();
    // What the shell goes on using is only in memory: try to get it onto the disk again.
    store->retrySave();
    QString error;
    if (!store->readAll(&error)) {
        // The next poll tries again; the flags keep their state. Said once until it changes.
        Diagnostics::lineOnce(
            QStringLiteral("schedule poll"), QStringLiteral("Schedule poll failed: ") + error);
        return;
    }
    Diagnostics::resolved(QStringLiteral("schedule poll"));
    const struct
    {
        const QString &key;
        void (HomeScreenState::*setter)(bool);
    } keys[] = {
        { Schedule::surveyAt, &HomeScreenState::setSurveyDue },
        { Schedule::crucialSymptomsAt, &HomeScreenState::setFollowUpDue },
        { Schedule::measureWeightAt, &HomeScreenState::setWeighDue },
    };
    for (const auto &entry : keys) {
        const qint64 at = store->timeValue(entry.key).value_or(0);
        if (at != 0)
            armDue(entry.key, at, entry.setter);
    }
}

void HomeScreenState::testloadPref()
{
    m_surveyDue = m_followUpDue = m_weighDue = false;
    emit flagsChanged();
    const QDateTime now = Clock::instance()->now();
    Diagnostics::line(testScheduleStamp(now.toLocalTime()));
    const qint64 t1 = Clock::addSecondsMs(now, 1);
    const qint64 t7 = Clock::addSecondsMs(now, 7);
    auto *store = PreferencesStore::instance();
    store->setValue(Schedule::surveyAt, t1);
    store->setValue(Schedule::crucialSymptomsAt, qint64(0));
    store->setValue(Schedule::crucialSymptoms, QJsonArray());
    store->setValue(Schedule::measureWeightAt, t7);
    // Like the poll's tasks, these read the stored date again before they light a button.
    armDue(Schedule::surveyAt, t1, &HomeScreenState::setSurveyDue);
    armDue(Schedule::measureWeightAt, t7, &HomeScreenState::setWeighDue);
}

void HomeScreenState::loadProtocolPref()
{
    auto *store = PreferencesStore::instance();
    if (!store->readAll())
        return;
    const std::optional<qint64> till = store->timeValue(Schedule::protocolTill);
    if (!till) {
        Diagnostics::line(QStringLiteral("protocol_dateTime null"));
        return;
    }
    const qint64 v = *till;
    HealthDiagnostics::line(QStringLiteral("protocol time: ") + QString::number(v));
    if (Clock::instance()->nowMs() < v) {
        showRunning(v);
    } else if (v == 0) {
        m_protocolStartable = true;
        m_protocolRunning = false;
        emit flagsChanged();
    }
}

void HomeScreenState::protocolOnTap()
{
    Diagnostics::line(QStringLiteral("### tappp"));
    if (m_protocolRunning)
        emit showRunningDialog();
    else if (m_protocolStartable)
        emit showStartDialog();
}

void HomeScreenState::startProtocol()
{
    // The panel's state is then read back from the store, so it follows what is stored and not the
    // tap.
    Schedule::SetProtocolStart();
    loadProtocolPref();
}

void HomeScreenState::showRunning(qint64 till)
{
    m_protocolDateTime = till;
    m_protocolRunning = true;
    m_protocolStartable = false;
    updateCountdown();
    m_countdownTick.start();
    emit flagsChanged();
    // Exactly one completion is pending: re-arming replaces the earlier one.
    scheduler_watch_complete->start(till);
}

std::optional<qint64> HomeScreenState::movedProtocolEnd() const
{
    if (!m_protocolRunning)
        return std::nullopt;
    const std::optional<qint64> till
        = PreferencesStore::instance()->timeValue(Schedule::protocolTill);
    if (!till || *till == m_protocolDateTime || Clock::instance()->nowMs() >= *till)
        return std::nullopt;
    return till;
}

void HomeScreenState::clockStepped()
{
    _getTime();
    if (const std::optional<qint64> till = movedProtocolEnd())
        showRunning(*till);
    else if (m_protocolRunning)
        updateCountdown();
}

void HomeScreenState::completeProtocol()
{
    // The end it was armed for may have moved since (a date corrected after a clock step): the
    // stored end decides, so a protocol still running is never declared complete.
    if (const std::optional<qint64> till = movedProtocolEnd()) {
        Diagnostics::line(QStringLiteral("Protocol end moved to ") + QString::number(*till)
            + QStringLiteral("; still running"));
        showRunning(*till);
        return;
    }
    m_protocolStartable = false;
    m_protocolRunning = false;
    m_countdownTick.stop();
    emit flagsChanged();
    emit protocolCompleted();
}

void HomeScreenState::updateCountdown()
{
    const QString text = countdownText(m_protocolDateTime - Clock::instance()->nowMs());
    if (text == QLatin1String("0s"))
        m_countdownTick.stop();
    else if (m_protocolRunning && !m_countdownTick.isActive())
        m_countdownTick.start();
    if (text != m_countdownText) {
        m_countdownText = text;
        emit countdownChanged();
    }
}

void HomeScreenState::_getTime()
{
    m_clock = clockTexts(Clock::instance()->now().toLocalTime());
    emit clockChanged();
}

HomeScreenState::ClockTexts HomeScreenState::clockTexts(const QDateTime &local)
{
    // A fixed locale keeps the names and the date in US English whatever the system is set to.
    const QLocale enUs(QLocale::English, QLocale::UnitedStates);
    const QTime t = local.time();
    // Hours 0 and 12 both show as 12: 00:05 becomes 12:05 AM and 13:05 becomes 01:05 PM.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return {
        QStringLiteral("%1:%2")
            .arg(hour12, 2, 10, QLatin1Char('0'))
            .arg(t.minute(), 2, 10, QLatin1Char('0')),
        t.hour() < 12 ? enUs.amText() : enUs.pmText(),
        enUs.dayName(local.date().dayOfWeek(), QLocale::LongFormat),
        enUs.toString(local.date(), QStringLiteral("MMMM d, yyyy")),
    };
}

QString HomeScreenState::countdownText(qint64 msLeft)
{
    // Rounds down for negative values too, where plain division would round towards zero: -1500 ms
    // gives -2 s. Anything below one second reads 0s.
    const qint64 s = msLeft >= 0 ? msLeft / 1000 : -((-msLeft + 999) / 1000);
    if (s < 1)
        return QStringLiteral("0s");
    const qint64 days = s / 86400;
    const qint64 hours = (s % 86400) / 3600;
    const qint64 minutes = (s % 3600) / 60;
    const qint64 seconds = s % 60;
    // The unit in progress counts as a whole one, and days are folded into hours: 5400 s gives 2h,
    // exactly 3600 s also gives 2h, and 25 hours give 26h. Minutes work alike, so 90 s gives 2m
    // and 3599 s gives 60m.
    if (days >= 1 || hours >= 1)
        return QString::number(24 * days + hours + 1) + QLatin1Char('h');
    if (minutes >= 1)
        return QString::number(minutes + 1) + QLatin1Char('m');
    return QString::number(seconds) + QLatin1Char('s');
}

QString HomeScreenState::testScheduleStamp(const QDateTime &local)
{
    const QTime t = local.time();
    // Midnight is written as 24 with the date of the day that begins: five past midnight is
    // 24:05:00.
    const int kk = t.hour() == 0 ? 24 : t.hour();
    return local.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" – ")
        + QStringLiteral("%1:%2:%3")
              .arg(kk, 2, 10, QLatin1Char('0'))
              .arg(t.minute(), 2, 10, QLatin1Char('0'))
              .arg(t.second(), 2, 10, QLatin1Char('0'));
}
