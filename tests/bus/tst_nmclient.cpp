#include <NetworkManager.h>
// libnm before Qt (GLib's "signals" member names).
#include "nmclient.h"
#include "printedlines.h"
#include "privatebus.h"
#include "statusbarwidget.h"
#include "statusstate.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

// Each function runs in a process of its own (see CMakeLists): libnm keeps its bus connection for
// the life of the process, like the shell does.
class TestNmClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Those functions start their bus themselves, after the client has tried.
        if (!QCoreApplication::arguments().contains(QStringLiteral("failedConnectIsRetried"))
            && !QCoreApplication::arguments().contains(QStringLiteral("failedBeforeTheWait")))
            QVERIFY(m_bus.start());
    }

    // No system bus at all when the shell starts: the connect fails, is tried again, and once
    // the bus and NetworkManager are there the status bar shows the network.
    void failedConnectIsRetried()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.plannedAddress().toUtf8());
        auto *client = NmClient::instance();
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::Failed);
        QVERIFY(!client->isReady());

        QVERIFY(m_bus.start());
        QVERIFY(m_bus.startNetworkManager());
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(client->isRunning(), 10000);
        StatusBarWidget bar;
        QTRY_COMPARE_WITH_TIMEOUT(bar.wifiState(), int(StatusState::Good), 5000);
    }

    // Start-up begins the connect before the root object loads and waits for it afterwards: a
    // connect that failed meanwhile is reported, and only its own retry follows.
    void failedBeforeTheWait()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.plannedAddress().toUtf8());
        auto *client = NmClient::instance();
        QSignalSpy failures(client, &NmClient::connectFailed);
        client->connectAsync();
        QVERIFY(failures.wait(5000));
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::Failed);
        QCOMPARE(failures.count(), 1);

        QVERIFY(m_bus.start());
        QVERIFY(m_bus.startNetworkManager());
        QTRY_VERIFY_WITH_TIMEOUT(client->isRunning(), 10000);
    }

    void connectsWithDevicesAtHand()
    {
        QVERIFY(m_bus.startNetworkManager(QJsonObject { { QStringLiteral("demo"), true } }));
        auto *client = NmClient::instance();
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::Connected);
        // Start-up promises every screen the devices and connections right away.
        const GPtrArray *devices = nm_client_get_devices(client->client());
        QCOMPARE(int(devices->len), 1);
        QVERIFY(NM_IS_DEVICE_WIFI(devices->pdata[0]));
        // The demo's eight access points, its stored Wi-Fi profile and its wired one.
        QCOMPARE(int(nm_device_wifi_get_access_points(NM_DEVICE_WIFI(devices->pdata[0]))->len), 8);
        QCOMPARE(int(nm_client_get_connections(client->client())->len), 2);
        QCOMPARE(client->managerState(), 70u);

        // Reads come from the local copy, kept current by the service's signals.
        QVERIFY(m_bus.setNmProperty(QStringLiteral("/org/freedesktop/NetworkManager"),
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("State"), 20u));
        QTRY_COMPARE(client->managerState(), 20u);
    }

    // At start-up the root object (and its status bar) loads while the client connects: the bar
    // shows the network as soon as the client is ready, before the window is shown, not at its
    // next poll.
    void statusBarMadeWhileConnecting()
    {
        QVERIFY(m_bus.startNetworkManager(QJsonObject { { QStringLiteral("demo"), true } }));
        auto *client = NmClient::instance();
        client->connectAsync();
        StatusBarWidget bar;
        QCOMPARE(bar.wifiState(), int(StatusState::Error));
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::Connected);
        QCOMPARE(bar.wifiState(), int(StatusState::Good));
    }

    // The bar takes every change of NetworkManager's state as libnm reports it: a short
    // "connecting" between two "connected" is seen too (a periodic read would miss it).
    void statusBarSeesEveryState()
    {
        QVERIFY(m_bus.startNetworkManager());
        QCOMPARE(NmClient::instance()->connectAndWait(5000), NmClient::ConnectResult::Connected);
        StatusBarWidget bar;
        QTRY_COMPARE(NmClient::instance()->managerState(), 70u);
        const QStringList lines = printedDuring([&] {
            const QString manager = QStringLiteral("/org/freedesktop/NetworkManager");
            const QString iface = QStringLiteral("org.freedesktop.NetworkManager");
            QVERIFY(m_bus.setNmProperty(manager, iface, QStringLiteral("State"), 40u));
            QVERIFY(m_bus.setNmProperty(manager, iface, QStringLiteral("State"), 70u));
            QTRY_COMPARE(NmClient::instance()->managerState(), 70u);
            QTest::qWait(2500);
        });
        QCOMPARE(lines.filter(QStringLiteral("########### new state: ")),
            (QStringList { QStringLiteral("########### new state: connecting"),
                QStringLiteral("########### new state: connectedGlobal") }));
    }

    void absentThenAppears()
    {
        auto *client = NmClient::instance();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::NotRunning);
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(client->isReady());
        QCOMPARE(client->managerState(), 0u);

        QSignalSpy running(client, &NmClient::runningChanged);
        QVERIFY(m_bus.startNetworkManager());
        QTRY_VERIFY_WITH_TIMEOUT(client->isRunning(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(client->managerState(), 70u, 5000);

        // And it follows NetworkManager leaving again.
        m_bus.stopService(QStringLiteral("nm"));
        QTRY_VERIFY_WITH_TIMEOUT(!client->isRunning(), 10000);
    }

    void slowServiceIsNotAwaitedForever()
    {
        QVERIFY(m_bus.startNetworkManager());
        const qint64 pid = m_bus.service(QStringLiteral("nm"))->processId();
        ::kill(pid, SIGSTOP); // owns its name but answers nothing
        auto *client = NmClient::instance();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(client->connectAndWait(1500), NmClient::ConnectResult::TimedOut);
        QVERIFY(timer.elapsed() < 4000);
        ::kill(pid, SIGCONT);
        // The connect goes on in the background and completes once the service answers.
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(client->managerState(), 70u, 5000);
    }

    // The fixture's helpers and the stand-in's additions that the Wi-Fi screens rely on.
    void standInServesWifi()
    {
        QVERIFY(m_bus.startNetworkManager());
        const QString device = m_bus.addWiFiDevice(QStringLiteral("wlan0"));
        QVERIFY(!device.isEmpty());
        QVERIFY(
            !m_bus.addAccessPoint(device, QStringLiteral("ap1"), QStringLiteral("Home"), 80, 0x100)
                 .isEmpty());
        QVERIFY(!m_bus.addAccessPoint(device, QStringLiteral("ap2"), QStringLiteral("Cafe"), 40, 0)
                     .isEmpty());
        QVERIFY(!m_bus.addWiFiConnection(device, QStringLiteral("home"), QStringLiteral("Home"))
                     .isEmpty());

        auto *client = NmClient::instance();
        QCOMPARE(client->connectAndWait(5000), NmClient::ConnectResult::Connected);
        const GPtrArray *devices = nm_client_get_devices(client->client());
        QCOMPARE(int(devices->len), 1);
        auto *wifi = NM_DEVICE_WIFI(devices->pdata[0]);
        QCOMPARE(int(nm_device_wifi_get_access_points(wifi)->len), 2);
        QCOMPARE(int(nm_client_get_connections(client->client())->len), 1);
        QCOMPARE(nm_device_wifi_get_last_scan(wifi), gint64(-1));
        QVERIFY(!nm_device_wifi_get_active_access_point(wifi));

        // A scan request moves "LastScan".
        nm_device_wifi_request_scan_async(wifi, nullptr, nullptr, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(nm_device_wifi_get_last_scan(wifi) > 0, 5000);

        // Disconnect answers and leaves the device disconnected.
        m_bus.callMock(QStringLiteral("SetDeviceActive"), { device, QStringLiteral("/") });
        QTRY_COMPARE(nm_device_get_state(NM_DEVICE(wifi)), NM_DEVICE_STATE_ACTIVATED);
        nm_device_disconnect_async(NM_DEVICE(wifi), nullptr, nullptr, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(
            nm_device_get_state(NM_DEVICE(wifi)), NM_DEVICE_STATE_DISCONNECTED, 5000);
    }

private:
    PrivateBus m_bus;
};

QTEST_GUILESS_MAIN(TestNmClient)
#include "tst_nmclient.moc"
