#include "login1client.h"

#include "dbusclient.h"
#include "diagnostics.h"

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
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, method] { call(method); });
}

void Login1Client::call(const QString &method)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message << true;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [method](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ErrorMessage)
                Diagnostics::line(QStringLiteral("power: %1 refused: %2: %3")
                                      .arg(method, reply.errorName(), reply.errorMessage()));
        });
    emit called(method);
}
