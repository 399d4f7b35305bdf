#pragma once

#include "failtest.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>

// The connectivity-manager side of the private bus for the device tests: the project's simulator
// (well-formed traffic, scenario commands) or a python-dbusmock object on the same name
// (malformed traffic).
class DevicesBus
{
public:
    static inline const QString managerName = QStringLiteral("com.Tavra.Connectivity.Manager");
    static inline const QString managerPath = QStringLiteral("/com/Tavra/Connectivity/Manager");
    static inline const QString managerInterface = QStringLiteral("com.Tavra.Connectivity.Manager");

    PrivateBus bus;

    bool start() { return bus.start(); }

    bool startDevsim(const QStringList &extra = { QStringLiteral("--quiet") })
    {
        stopAll();
        return bus.startService(
            QStringLiteral("devsim"), QStringLiteral(TAVRA_DEVSIM), extra, managerName);
    }

    // A dbusmock object owning `name` at the manager's path, with no methods or properties yet.
    bool startMock(const QString &name = managerName, const QString &key = QStringLiteral("mock"))
    {
        if (name == managerName)
            stopAll();
        return bus.startService(key, QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), name,
                managerPath, managerInterface },
            name);
    }

    void stopAll()
    {
        bus.stopService(QStringLiteral("devsim"));
        bus.stopService(QStringLiteral("mock"));
        waitNameGone();
    }

    void waitNameGone()
    {
        for (int i = 0; i < 200 && bus.connection().interface()->isServiceRegistered(managerName);
             ++i)
            QTest::qWait(10);
    }

    QString ownerOf(const QString &name = managerName) const
    {
        return bus.connection().interface()->serviceOwner(name).value();
    }

    // One scenario command to the simulator; fails the test on an error answer.
    QString devsim(const QString &line) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(managerName,
            QStringLiteral("/com/Tavra/Connectivity/Simulator"),
            QStringLiteral("com.Tavra.Connectivity.Simulator"), QStringLiteral("Command"));
        call << line;
        const QDBusMessage reply = bus.connection().call(call, QDBus::Block, 10000);
        const QString answer = reply.arguments().value(0).toString();
        failOnErrorAnswer(
            reply, QStringLiteral("simulator command \"%1\"").arg(line), __FILE__, __LINE__);
        if (answer.startsWith(QLatin1String("error")))
            failTest(QStringLiteral("simulator command \"%1\": %2").arg(line, answer).toLocal8Bit(),
                __FILE__, __LINE__);
        return answer;
    }

    // A call to the dbusmock object's controls; fails the test on an error answer.
    QDBusMessage mock(
        const QString &method, const QVariantList &args, const QString &name = managerName) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            name, managerPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
        call.setArguments(args);
        const QDBusMessage reply = bus.connection().call(call, QDBus::Block, 10000);
        failOnErrorAnswer(reply, QStringLiteral("dbusmock's %1").arg(method), __FILE__, __LINE__);
        return reply;
    }

    // Everything the service sent the proxy's connection before now (signals, replies to earlier
    // calls, also those whose caller is gone) has been dispatched once a call made now is
    // answered: the bus and the proxy keep each sender's order. A "nothing happened" check
    // waits for this instead of a guessed margin.
    // The signals come on a connection of their own: both are waited for.
    template<typename Proxy>
    static bool caughtUp(Proxy *proxy)
    {
        QObject context;
        bool signalsDone = false;
        bool answered = false;
        proxy->whenSignalsCaughtUp(&context, [&signalsDone] { signalsDone = true; });
        proxy->getVersion(&context, [&answered](const auto &) { answered = true; });
        return QTest::qWaitFor([&] { return signalsDone && answered; }, 30000);
    }

    // Emits a signal on the manager's path and interface with any signature (dbusmock converts
    // the values).
    bool mockEmit(const QString &member, const QString &signature, const QVariantList &values,
        const QString &name = managerName) const
    {
        return mock(QStringLiteral("EmitSignal"),
                   { managerInterface, member, signature, QVariant::fromValue(values) }, name)
                   .type()
            == QDBusMessage::ReplyMessage;
    }
};
