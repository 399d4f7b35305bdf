/*
 * Keeps ProvisionalDates told whether the system clock is synchronised by reading one D-Bus
 * property asynchronously. A step of the wall clock or a tick of the repeating timer leads to
 * ask(); its reply handler turns the answer into Yes, No or Unknown, hands it to setSync() and
 * lets updatePoll() decide whether the timer runs on. The m_asking flag keeps at most one question
 * under way.
 */
#include "timesyncwatch.h"

#include "clock.h"
#include "dbusclient.h"
#include "diagnostics.h"
#include "provisionaldates.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
constexpr int defaultPollMs = 5 * 60 * 1000;
const QString subject = QStringLiteral("clock sync");
} // namespace

TimeSyncWatch *TimeSyncWatch::instance()
{
    static auto *watch = new TimeSyncWatch(DbusClient::connection(), FirstAsk::Later);
    return watch;
}

TimeSyncWatch::TimeSyncWatch(const QDBusConnection &connection, FirstAsk first, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    auto *dates = ProvisionalDates::instance();
    m_poll.setInterval(defaultPollMs);
    connect(&m_poll, &QTimer::timeout, this, &TimeSyncWatch::ask);
    connect(dates, &ProvisionalDates::datesChanged, this, &TimeSyncWatch::updatePoll);
    connect(Clock::instance(), &Clock::stepped, this, &TimeSyncWatch::ask);
    // Dates noted by an earlier run of the shell in this boot: a step since then is applied now.
    dates->reconcile();
    updatePoll();
    if (first == FirstAsk::Now)
        ask();
}

void TimeSyncWatch::updatePoll()
{
    // Unknown polls just as No does, so a failed question is repeated while dates wait.
    const bool wanted = ProvisionalDates::instance()->sync() != ProvisionalDates::Sync::Yes
        && ProvisionalDates::instance()->hasDates();
    // start() on a running QTimer begins its interval again, so without this check frequent
    // datesChanged signals could put off the next question indefinitely.
    if (wanted && !m_poll.isActive())
        m_poll.start();
    else if (!wanted)
        m_poll.stop();
}

void TimeSyncWatch::ask()
{
    // A request made during an open question is dropped, not queued; the pending reply serves
    // both.
    if (m_asking)
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({ serviceName, QStringLiteral("NTPSynchronized") });
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        const QDBusMessage reply = watcher->reply();
        auto *dates = ProvisionalDates::instance();
        // Get wraps the property in a variant, hence signature "v". Any other reply leaves an
        // invalid QVariant, so errors and wrong types both end in the else branch.
        const QVariant value
            = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v")
            ? reply.arguments().value(0).value<QDBusVariant>().variant()
            : QVariant();
        if (value.metaType().id() == QMetaType::Bool) {
            Diagnostics::resolved(subject);
            dates->setSync(
                value.toBool() ? ProvisionalDates::Sync::Yes : ProvisionalDates::Sync::No);
        } else {
            const QString why = reply.type() == QDBusMessage::ErrorMessage
                ? reply.errorName()
                : QStringLiteral("unexpected answer (%1)").arg(reply.signature());
            Diagnostics::lineOnce(
                subject, QStringLiteral("Cannot tell whether the clock is synchronised: ") + why);
            dates->setSync(ProvisionalDates::Sync::Unknown);
        }
        updatePoll();
        emit answered();
    });
}
