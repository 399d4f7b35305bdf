#include "instanttimer.h"

#include "clock.h"
#include "diagnostics.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

InstantTimer::InstantTimer(QObject *parent)
    : QObject(parent)
{
    // CLOCK_REALTIME with an absolute expiry follows the wall clock; TFD_TIMER_CANCEL_ON_SET
    // wakes us when the clock is set so the instant is checked again.
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        Diagnostics::line(QStringLiteral("timerfd_create failed: ")
            + QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &InstantTimer::onReadable);
    }
    connect(Clock::instance(), &Clock::jumped, this, [this] {
        if (m_active)
            arm();
    });
}

InstantTimer::~InstantTimer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void InstantTimer::start(qint64 instantMs)
{
    m_instantMs = instantMs;
    m_active = true;
    arm();
}

void InstantTimer::stop()
{
    m_active = false;
    if (m_fd >= 0) {
        itimerspec off {};
        ::timerfd_settime(m_fd, 0, &off, nullptr);
        m_notifier->setEnabled(false);
    }
}

void InstantTimer::arm()
{
    if (!m_active)
        return;
    if (Clock::instance()->nowMs() >= m_instantMs) {
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (!m_firePending) {
            m_firePending = true;
            QTimer::singleShot(0, this, &InstantTimer::fire);
        }
        return;
    }
    if (Clock::instance()->isFrozen()) {
        // Time stands still (tests): only a move of the clock can make the instant due.
        if (m_notifier)
            m_notifier->setEnabled(false);
        return;
    }
    // The system clock reaches the instant when it shows instant - offset.
    const qint64 systemMs = m_instantMs - Clock::instance()->offsetMs();
    if (m_fd < 0) {
        // No timerfd: re-check at least once a minute so a clock change is noticed.
        const qint64 left = systemMs - QDateTime::currentMSecsSinceEpoch();
        QTimer::singleShot(int(qBound(qint64(1), left, qint64(60000))), this, &InstantTimer::arm);
        return;
    }
    itimerspec spec {};
    spec.it_value.tv_sec = time_t(systemMs / 1000);
    spec.it_value.tv_nsec = long((systemMs % 1000) * 1000000);
    if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
        Diagnostics::line(QStringLiteral("timerfd_settime failed: ")
            + QString::fromLocal8Bit(std::strerror(errno)));
        QTimer::singleShot(1000, this, &InstantTimer::arm);
        return;
    }
    m_notifier->setEnabled(true);
}

void InstantTimer::onReadable()
{
    quint64 expirations = 0;
    // ECANCELED means the clock was set; either way the instant is simply checked again.
    const auto n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED)
        Clock::instance()->checkStep();
    arm();
}

void InstantTimer::fire()
{
    m_firePending = false;
    // A step not yet seen is handled (due dates corrected) before this instant's task runs.
    Clock::instance()->checkStep();
    if (!m_active || Clock::instance()->nowMs() < m_instantMs) {
        arm();
        return;
    }
    m_active = false;
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit timeout();
}

InstantTimer *InstantTimer::at(qint64 instantMs, QObject *context, std::function<void()> task)
{
    auto *timer = new InstantTimer(context);
    connect(timer, &InstantTimer::timeout, context, [timer, task = std::move(task)] {
        timer->deleteLater();
        task();
    });
    timer->start(instantMs);
    return timer;
}
