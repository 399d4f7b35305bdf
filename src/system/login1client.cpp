#include "login1client.h"

#include "dbusclient.h"
#include "diagnostics.h"
#include "systemnotices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

Login1Client *Login1Client::instance()
{
    static auto *client = new Login1Client(DbusClient::connection());
    return client;
}

Login1Client::Login1Client(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{ }

void Login1Client::callLater(const QString &method, int delayMs)
{
    // A coarse timer (Qt's default from 2 s on) may fire up to 5% early; the user was told
    // "in 5 seconds".
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(delayMs);
    m_pending.append(timer);
    connect(timer, &QTimer::timeout, this, [this, timer, method] {
        m_pending.removeOne(timer);
        timer->deleteLater();
        call(method);
    });
    timer->start();
}

QList<int> Login1Client::pendingDelays() const
{
    QList<int> delays;
    for (const QTimer *timer : m_pending)
        delays.append(timer->interval());
    return delays;
}

QString Login1Client::refusalText(const QString &method)
{
    return method == QLatin1String("PowerOff") ? QStringLiteral("Could not shut down the device")
                                               : QStringLiteral("Could not restart the device");
}

void Login1Client::call(const QString &method)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message << true;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, method](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() != QDBusMessage::ErrorMessage)
                return;
            Diagnostics::line(QStringLiteral("power: %1 refused: %2: %3")
                                  .arg(method, reply.errorName(), reply.errorMessage()));
            // The device stays up: the user must not read the announcement as the outcome.
            SystemNotices::instance()->post(refusalText(method));
            emit refused(method);
        });
    emit called(method);
}
