#include "watchdog.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Plays systemd's side of the notify protocol: a datagram socket named by NOTIFY_SOCKET.
class NotifySocket
{
public:
    NotifySocket()
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("notify")));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
            qFatal("cannot bind the notify socket");
        qputenv("NOTIFY_SOCKET", path);
    }
    ~NotifySocket()
    {
        ::close(m_fd);
        qunsetenv("NOTIFY_SOCKET");
    }

    // Every message that has arrived since the last call.
    QStringList take()
    {
        char buf[256];
        ssize_t n;
        while ((n = ::recv(m_fd, buf, sizeof(buf), 0)) > 0)
            m_received.append(QString::fromUtf8(buf, n));
        return std::exchange(m_received, {});
    }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    QStringList m_received;
};

class TestWatchdog : public QObject
{
    Q_OBJECT
private slots:
    void readyAfterFirstFrameOnly()
    {
        NotifySocket socket;
        qunsetenv("WATCHDOG_USEC");
        Watchdog watchdog;
        QTest::qWait(100);
        QVERIFY(socket.take().isEmpty());

        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QStringList received;
        QTRY_VERIFY((received += socket.take()).contains(QStringLiteral("READY=1")));
        // No watchdog in the unit: nothing is fed.
        QCOMPARE(received, QStringList { QStringLiteral("READY=1") });
    }

    void fedFromTheFirstFrameOnByTheEventLoopOnly()
    {
        NotifySocket socket;
        qputenv("WATCHDOG_USEC", "100000");
        Watchdog watchdog;
        qunsetenv("WATCHDOG_USEC");
        // Start-up's event loops run before the first frame: a ping there would arm systemd's
        // watchdog, and a slow first frame would be killed.
        QTest::qWait(300);
        QCOMPARE(socket.take(), QStringList());

        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QStringList received;
        QTRY_VERIFY((received += socket.take()).count(QStringLiteral("WATCHDOG=1")) >= 3);
        QCOMPARE(received.first(), QStringLiteral("READY=1"));

        // A hung user-interface thread stops feeding: systemd's timer then runs out.
        socket.take();
        QThread::msleep(300);
        QVERIFY(socket.take().isEmpty());
        QStringList after;
        QTRY_VERIFY((after += socket.take()).contains(QStringLiteral("WATCHDOG=1")));
    }
};

QTEST_MAIN(TestWatchdog)
#include "tst_watchdog.moc"
