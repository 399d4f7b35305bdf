#include "login1client.h"

#include "dbusclient.h"
#include "diagnostics.h"
#include "systemnotices.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

namespace {

// A block inhibitor of "shutdown" in a ListInhibitors reply, a(ssssuu): what, who, why, mode,
// uid, pid. Anything else (an error, another signature) counts as none.
bool blockedForShutdown(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage
        || reply.signature() != QLatin1String("a(ssssuu)"))
        return false;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    bool blocked = false;
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (mode == QLatin1String("block")
            && what.split(QLatin1Char(':')).contains(QLatin1String("shutdown"))) {
            Diagnostics::line(QStringLiteral("power: held back by %1").arg(who));
            blocked = true;
        }
    }
    list.endArray();
    return blocked;
}

} // namespace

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
            if (reply.type() != QDBusMessage::ErrorMessage) {
                emit accepted(method);
                return;
            }
            const QString name = reply.errorName();
            if (name == QLatin1String("org.freedesktop.login1.OperationInProgress")) {
                // A shutdown or reboot is already under way: what the user asked for is
                // happening, or about to be overtaken by the same.
                Diagnostics::line(QStringLiteral("power: %1: already going down: %2: %3")
                                      .arg(method, name, reply.errorMessage()));
                emit accepted(method);
                return;
            }
            Diagnostics::line(QStringLiteral("power: %1 refused: %2: %3")
                                  .arg(method, name, reply.errorMessage()));
            if (name == QLatin1String("org.freedesktop.login1.BlockedByInhibitorLock")) {
                tellRefusal(method, true);
                return;
            }
            // Older logind says a block inhibitor as a polkit refusal: ask who holds one.
            QDBusMessage list = QDBusMessage::createMethodCall(
                serviceName, objectPath, interfaceName, QStringLiteral("ListInhibitors"));
            auto *lookup = new QDBusPendingCallWatcher(m_connection.asyncCall(list), this);
            connect(lookup, &QDBusPendingCallWatcher::finished, this,
                [this, method](QDBusPendingCallWatcher *l) {
                    l->deleteLater();
                    tellRefusal(method, blockedForShutdown(l->reply()));
                });
        });
    emit called(method);
}

void Login1Client::tellRefusal(const QString &method, bool inhibited)
{
    // The device stays up: the user must not read the announcement as the outcome, nor wait
    // for it behind later announcements.
    SystemNotices::instance()->postNow(inhibited ? busyText : refusalText(method));
    emit refused(method);
}
