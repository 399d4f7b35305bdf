#include "networkmanagersetting.h"
#include "nmclient.h"
#include "nmoperations.h"
#include "privatebus.h"
#include "wifipasssheet.h"
#include "wifiwidget.h"

#include <QDBusObjectPath>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr uint kPsk = 0x100;

// One state change as libnm reports it.
struct Transition
{
    uint state;
    uint reason;
    bool operator==(const Transition &) const = default;
};
} // namespace
Q_DECLARE_METATYPE(Transition)

// WifiWidget and NmOperations driven directly (no view) against the NetworkManager stand-in, so
// their error and lifetime paths also run in the sanitizer build. Each function runs in a process
// of its own (libnm keeps its bus connection for the life of the process).
class TestWifiWidget : public QObject
{
    Q_OBJECT

    bool startNm(const QJsonObject &passwords = {})
    {
        QJsonObject parameters { { QStringLiteral("step_ms"), 40 },
            { QStringLiteral("scan_jitter"), 0 }, { QStringLiteral("dhcp_ms"), 200 } };
        if (!passwords.isEmpty())
            parameters.insert(QStringLiteral("passwords"), passwords);
        if (!m_bus.startNetworkManager(parameters))
            return false;
        m_device = m_bus.addWiFiDevice(QStringLiteral("wlan0"));
        return !m_device.isEmpty()
            && NmClient::instance()->connectAndWait(5000) == NmClient::ConnectResult::Connected;
    }
    QString addAp(const QString &name, const QString &ssid, uint rsn)
    {
        const QString path = m_bus.addAccessPoint(m_device, name, ssid, 70, rsn);
        // libnm's copy must know it before the code under test looks.
        (void)QTest::qWaitFor([&] { return NmOperations::accessPoint(path).found; }, 5000);
        return path;
    }
    QStringList profiles() const { return NmOperations::connections(); }

    // Sends a join the way the page does and collects the device's transitions until `last`.
    QList<Transition> join(
        const QString &ssid, const QString &accessPoint, const QString &psk, Transition last)
    {
        QList<Transition> seen;
        QObject owner;
        NmOperations::watchDeviceState(m_device, &owner, [&](uint state, uint, uint reason) {
            seen.append({ state, reason });
        });
        const NmSettingsDict settings = psk.isEmpty()
            ? NetworkManagerSetting::unprotected(ssid).ser()
            : NetworkManagerSetting(ssid, psk).ser();
        QString profile;
        NmOperations::addConnection(settings, &owner,
            [&](const NmReply<QString> &reply) { profile = reply.value.value_or(QString()); });
        if (!QTest::qWaitFor([&] { return !profile.isEmpty(); }, 5000))
            return {};
        NmOperations::activateConnection(
            profile, m_device, accessPoint, &owner, [](const NmReply<QString> &) {});
        (void)QTest::qWaitFor([&] { return !seen.isEmpty() && seen.constLast() == last; }, 5000);
        return seen;
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start()); }

    // What the stand-in does, as NetworkManager does without a secret agent, seen through libnm's
    // per-change signal: every step arrives, even need-auth that lasts 3 ms.
    void joinTransitions_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("psk");
        QTest::addColumn<QList<Transition>>("tail");
        QTest::newRow("wrong key")
            << QString() << QStringLiteral("wrongpass")
            << QList<Transition> { { 50, 0 }, { 60, 0 }, { 120, 7 }, { 30, 0 } };
        QTest::newRow("right key") << QString() << QStringLiteral("rightpass")
                                   << QList<Transition> { { 50, 0 }, { 70, 0 }, { 100, 0 } };
        QTest::newRow("out of range")
            << QStringLiteral("out-of-range") << QStringLiteral("rightpass")
            << QList<Transition> { { 50, 0 }, { 120, 53 }, { 30, 0 } };
        QTest::newRow("no address") << QStringLiteral("dhcp-failure") << QStringLiteral("rightpass")
                                    << QList<Transition> { { 70, 0 }, { 120, 5 }, { 30, 0 } };
        QTest::newRow("association timeout")
            << QStringLiteral("association-timeout") << QStringLiteral("rightpass")
            << QList<Transition> { { 50, 0 }, { 60, 0 }, { 120, 7 }, { 30, 0 } };
    }
    void joinTransitions()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, psk);
        QFETCH(QList<Transition>, tail);
        if (m_device.isEmpty()) {
            QVERIFY(startNm({ { "Lab", "rightpass" } }));
            m_ap = addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk);
        }
        m_bus.callMock(QStringLiteral("SetJoinOutcome"), { QStringLiteral("Lab"), outcome });
        const QList<Transition> seen = join(QStringLiteral("Lab"), m_ap, psk, tail.constLast());
        QVERIFY2(seen.size() >= tail.size(), qPrintable(QString::number(seen.size())));
        QVERIFY(seen.mid(seen.size() - tail.size()) == tail);
        if (tail.constLast().state == 30)
            QTRY_VERIFY(NmOperations::activeAccessPoint(m_device).isEmpty());
    }

    // NetworkManager's refusals reach the caller with its error names.
    void operationErrors()
    {
        QVERIFY(startNm());
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk);
        QObject owner;
        const auto errorOf = [&](auto start) {
            QString name;
            start([&](const auto &reply) {
                name = reply.ok() ? QStringLiteral("ok") : reply.errorName;
            });
            (void)QTest::qWaitFor([&] { return !name.isEmpty(); }, 5000);
            return name;
        };
        QCOMPARE(errorOf([&](auto done) {
            NmOperations::addConnection(
                NetworkManagerSetting(QStringLiteral("Lab"), QStringLiteral("short")).ser(), &owner,
                done);
        }),
            QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection.InvalidProperty"));
        QCOMPARE(errorOf([&](auto done) {
            NmOperations::activateConnection(
                QStringLiteral("/org/freedesktop/NetworkManager/Settings/9"), m_device, ap, &owner,
                done);
        }),
            QStringLiteral("org.freedesktop.NetworkManager.UnknownConnection"));
        QVERIFY(errorOf([&](auto done) {
            NmOperations::getSettings(
                QStringLiteral("/org/freedesktop/NetworkManager/Settings/9"), &owner, done);
        }) != QStringLiteral("ok"));

        // Scans: refused while the device is unavailable; with the older rule also while a
        // join is under way.
        QVERIFY(m_bus.setNmProperty(m_device,
            QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("State"), 20u));
        QCOMPARE(errorOf([&](auto done) { NmOperations::requestScan(m_device, &owner, done); }),
            QStringLiteral("org.freedesktop.NetworkManager.Device.NotAllowed"));

        // A profile in read-only storage is not deleted.
        const QString profile
            = m_bus.addWiFiConnection(m_device, QStringLiteral("lab"), QStringLiteral("Lab"));
        m_bus.callMock(
            QStringLiteral("SetReadOnly"), { QVariant::fromValue(QDBusObjectPath(profile)) });
        QCOMPARE(errorOf([&](auto done) { NmOperations::deleteConnection(profile, &owner, done); }),
            QStringLiteral("org.freedesktop.NetworkManager.Settings.Failed"));

        // A caller gone before the answer is not called.
        bool called = false;
        {
            QObject gone;
            NmOperations::getSettings(profile, &gone, [&](const auto &) { called = true; });
        }
        QString after
            = errorOf([&](auto done) { NmOperations::getSettings(profile, &owner, done); });
        QCOMPARE(after, QStringLiteral("ok"));
        QVERIFY(!called);
    }

    // A wrong key typed for a new network: the re-entry sheet opens for the attempt's network
    // although "ActiveAccessPoint" is "/" by the time NetworkManager gives up; the failure frees
    // the list without a message; the right key then joins and the rejected profile goes.
    void widgetRejectedKey()
    {
        QVERIFY(startNm({ { "Lab", "rightpass" } }));
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk);
        WifiWidget wifi;
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        wifi.connect(QStringLiteral("Lab"), ap, false, QStringLiteral("wrongpass"));
        QVERIFY(wifi.isConnecting());
        QTRY_VERIFY_WITH_TIMEOUT(
            wifi.passwordSheet() && wifi.passwordSheet()->reEnterPassword(), 5000);
        QCOMPARE(wifi.passwordSheet()->ssid(), QStringLiteral("Lab"));
        QTRY_VERIFY(!wifi.isConnecting());
        QCOMPARE(snacks.size(), 0);
        const QStringList rejected = profiles();
        QCOMPARE(rejected.size(), 1);

        wifi.passwordSheet()->pressConnect(QStringLiteral("rightpass"));
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        QCOMPARE(wifi.pairedSsid(), QStringLiteral("Lab"));
        QTRY_VERIFY(!profiles().contains(rejected.constFirst()));
        QCOMPARE(snacks.size(), 0);
    }

    // A tap during a reload of the saved networks still joins a saved network with its profile:
    // no password sheet, no new profile.
    void widgetTapDuringReload()
    {
        QVERIFY(startNm());
        addAp(QStringLiteral("ap1"), QStringLiteral("Home"), kPsk);
        m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("Home"));
        QTRY_COMPARE(profiles().size(), 1);
        WifiWidget wifi;
        QTRY_VERIFY_WITH_TIMEOUT(
            !wifi.availableNetworks().isEmpty() && !wifi.savedConnections().isEmpty(), 5000);
        wifi.loadSavedNetworks();
        wifi.tapAvailable(0);
        QVERIFY(!wifi.passwordSheet());
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        QCOMPARE(profiles().size(), 1);
    }

    // The page going while its calls and a join are under way: nothing runs on it afterwards.
    void widgetGoesMidJoin()
    {
        QVERIFY(startNm({ { "Lab", "rightpass" } }));
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk);
        auto wifi = std::make_unique<WifiWidget>();
        wifi->connect(QStringLiteral("Lab"), ap, false, QStringLiteral("wrongpass"));
        wifi->loadSavedNetworks();
        // Anywhere between prepare (40) and failed (120): the join is under way. A single step
        // can pass between two polls on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::deviceState(m_device) >= 40u
                && NmOperations::deviceState(m_device) <= 120u,
            5000);
        wifi.reset();
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::deviceState(m_device) == 30u, 5000);
        QTest::qWait(100);
    }

private:
    PrivateBus m_bus;
    QString m_device;
    QString m_ap;
};

QTEST_GUILESS_MAIN(TestWifiWidget)
#include "tst_wifiwidget.moc"
