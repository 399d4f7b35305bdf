#include "privatebus.h"

#include <QDBusConnectionInterface>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// A socket between the simulator and the bus daemon that holds the simulator's connection until
// open() and then passes bytes both ways: the simulator stays in its start-up, before its event
// loop runs, for as long as the test likes.
class HeldBusSocket : public QObject
{
public:
    HeldBusSocket(const QString &daemonPath, const QString &path)
        : m_daemonPath(daemonPath)
    {
        m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this,
            [this] { m_client = m_server.nextPendingConnection(); });
    }

    bool connected() const { return m_client != nullptr; }

    void open()
    {
        m_daemon.connectToServer(m_daemonPath);
        m_daemon.waitForConnected(5000);
        auto pass = [](QLocalSocket *from, QLocalSocket *to) {
            return [from, to] { to->write(from->readAll()); };
        };
        connect(m_client, &QLocalSocket::readyRead, this, pass(m_client, &m_daemon));
        connect(&m_daemon, &QLocalSocket::readyRead, this, pass(&m_daemon, m_client));
        m_daemon.write(m_client->readAll());
    }

private:
    QString m_daemonPath;
    QLocalServer m_server;
    QLocalSocket *m_client = nullptr;
    QLocalSocket m_daemon;
};

QString socketPath(const QString &address)
{
    static const QRegularExpression path(QStringLiteral("unix:path=([^,;]+)"));
    return path.match(address).captured(1);
}

} // namespace

// The simulator's own process behaviour.
class TestDevsim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_bus.start()); }

    // SIGTERM and SIGINT end the simulator cleanly, also when they arrive before its event loop
    // runs (a handler that only quits a running loop loses them).
    void endsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("beforeTheLoop");
        QTest::newRow("SIGTERM while serving") << int(SIGTERM) << false;
        QTest::newRow("SIGINT while serving") << int(SIGINT) << false;
        QTest::newRow("SIGTERM during start-up") << int(SIGTERM) << true;
    }

    void endsOnSignal()
    {
        QFETCH(int, signal);
        QFETCH(bool, beforeTheLoop);
        QTemporaryDir dir;
        HeldBusSocket held(socketPath(m_bus.address()), dir.filePath(QStringLiteral("bus")));
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString address = beforeTheLoop
            ? QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"))
            : m_bus.address();
        sim.start(QStringLiteral(TAVRA_DEVSIM),
            { QStringLiteral("--quiet"), QStringLiteral("--address"), address });
        QVERIFY(sim.waitForStarted());
        if (beforeTheLoop) {
            QTRY_VERIFY(held.connected());
            QTest::qWait(200);
            ::kill(pid_t(sim.processId()), signal);
            QTest::qWait(200);
            held.open();
        } else {
            QVERIFY(m_bus.waitForName(QStringLiteral("com.Tavra.Connectivity.Manager"), &sim));
            ::kill(pid_t(sim.processId()), signal);
        }
        // Waiting without blocking: the held socket passes bytes from this event loop.
        QTRY_VERIFY2_WITH_TIMEOUT(
            sim.state() == QProcess::NotRunning, "the simulator did not end", 5000);
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

private:
    PrivateBus m_bus;
};

QTEST_GUILESS_MAIN(TestDevsim)
#include "tst_devsim.moc"
