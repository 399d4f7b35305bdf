#include "networkmanagersetting.h"
#include "nmclient.h"
#include "nmoperations.h"
#include "privatebus.h"
#include "wifipasssheet.h"
#include "wifiwidget.h"

#include <QDBusObjectPath>
#include <QHash>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr uint kPsk = 0x100;
constexpr uint kSae = 0x400;

// A name on the heap, as names read from the bus are: one that outlives its last owner shows in
// the sanitizer build (a literal lives in static data and would hide it).
QString heap(const char *text)
{
    return QString::fromUtf8(QByteArray(text));
}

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

    bool startNm(const QJsonObject &passwords = {}, const QJsonObject &more = {})
    {
        QJsonObject parameters { { QStringLiteral("step_ms"), 40 },
            { QStringLiteral("scan_jitter"), 0 }, { QStringLiteral("dhcp_ms"), 200 },
            { QStringLiteral("handshake_ms"), 150 }, { QStringLiteral("sae_timeout_ms"), 300 } };
        for (auto it = more.begin(); it != more.end(); ++it)
            parameters.insert(it.key(), it.value());
        if (!passwords.isEmpty())
            parameters.insert(QStringLiteral("passwords"), passwords);
        if (!m_bus.startNetworkManager(parameters))
            return false;
        m_device = m_bus.addWiFiDevice(QStringLiteral("wlan0"));
        return !m_device.isEmpty()
            && NmClient::instance()->connectAndWait(5000) == NmClient::ConnectResult::Connected;
    }
    QString addAp(const QString &name, const QString &ssid, uint rsn, uint strength = 70)
    {
        const QString path = m_bus.addAccessPoint(m_device, name, ssid, strength, rsn);
        // libnm's copy must know it before the code under test looks.
        (void)QTest::qWaitFor([&] { return NmOperations::accessPoint(path).found; }, 5000);
        return path;
    }
    QStringList profiles() const { return NmOperations::connections(); }
    QVariant storedSetting(const QString &profile, const char *group, const char *key) const
    {
        const QVariant value = m_bus
                                   .callMock(QStringLiteral("StoredSetting"),
                                       { QVariant::fromValue(QDBusObjectPath(profile)),
                                           QString::fromUtf8(group), QString::fromUtf8(key) })
                                   .arguments()
                                   .value(0);
        return value.value<QDBusVariant>().variant();
    }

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
            [&](const CallResult<QString> &reply) { profile = reply.value.value_or(QString()); });
        if (!QTest::qWaitFor([&] { return !profile.isEmpty(); }, 5000))
            return {};
        NmOperations::activateConnection(
            profile, m_device, accessPoint, &owner, [](const CallResult<QString> &) {});
        (void)QTest::qWaitFor([&] { return !seen.isEmpty() && seen.constLast() == last; }, 5000);
        return seen;
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start()); }

    // What the stand-in does, as NetworkManager 1.42 does without a secret agent, seen through
    // libnm's per-change signal: every step arrives, even need-auth that lasts 3 ms. Every
    // secured join first passes need-auth with reason none while the stored key is fetched. A wrong
    // WPA2 key fails the 4-way handshake (need-auth, reason 8 supplicant-disconnect, then failed
    // with 7 no-secrets); on a network offering SAE it fails before association, so after the
    // supplicant's timeout the network counts as not found (53), with no need-auth.
    void joinTransitions_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("psk");
        QTest::addColumn<QList<Transition>>("tail");
        QTest::newRow("wrong key") << "Lab" << QString() << QStringLiteral("wrongpass")
                                   << QList<Transition> { { 40, 0 }, { 50, 0 }, { 60, 0 },
                                          { 40, 0 }, { 50, 0 }, { 60, 8 }, { 120, 7 }, { 30, 0 } };
        QTest::newRow("right key") << "Lab" << QString() << QStringLiteral("rightpass")
                                   << QList<Transition> { { 40, 0 }, { 50, 0 }, { 60, 0 },
                                          { 40, 0 }, { 50, 0 }, { 70, 0 }, { 100, 0 } };
        QTest::newRow("out of range")
            << "Lab" << QStringLiteral("out-of-range") << QStringLiteral("rightpass")
            << QList<Transition> { { 50, 0 }, { 120, 53 }, { 30, 0 } };
        QTest::newRow("no address")
            << "Lab" << QStringLiteral("dhcp-failure") << QStringLiteral("rightpass")
            << QList<Transition> { { 70, 0 }, { 120, 5 }, { 30, 0 } };
        QTest::newRow("WPA3-SAE wrong key")
            << "Sae" << QString() << QStringLiteral("wrongpass")
            << QList<Transition> { { 40, 0 }, { 50, 0 }, { 120, 53 }, { 30, 0 } };
        QTest::newRow("transition wrong key")
            << "Both" << QString() << QStringLiteral("wrongpass")
            << QList<Transition> { { 40, 0 }, { 50, 0 }, { 120, 53 }, { 30, 0 } };
        QTest::newRow("transition right key")
            << "Both" << QString() << QStringLiteral("rightpass")
            << QList<Transition> { { 50, 0 }, { 70, 0 }, { 100, 0 } };
        // A profile whose security does not fit the network never gets past the supplicant.
        QTest::newRow("open profile on WPA2")
            << "Lab" << QString() << QString()
            << QList<Transition> { { 40, 0 }, { 50, 0 }, { 120, 53 }, { 30, 0 } };
    }
    void joinTransitions()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, outcome);
        QFETCH(QString, psk);
        QFETCH(QList<Transition>, tail);
        if (m_device.isEmpty()) {
            QVERIFY(
                startNm({ { "Lab", "rightpass" }, { "Sae", "rightpass" }, { "Both", "rightpass" } },
                    { { QStringLiteral("autoconnect"), false } }));
            m_aps.insert(
                QStringLiteral("Lab"), addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk));
            m_aps.insert(
                QStringLiteral("Sae"), addAp(QStringLiteral("ap2"), QStringLiteral("Sae"), kSae));
            m_aps.insert(QStringLiteral("Both"),
                addAp(QStringLiteral("ap3"), QStringLiteral("Both"), kPsk | kSae));
        }
        m_bus.callMock(QStringLiteral("SetJoinOutcome"), { ssid, outcome });
        const QList<Transition> seen = join(ssid, m_aps.value(ssid), psk, tail.constLast());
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

    // A wrong key typed for a new network, on WPA2, WPA3-SAE and a transition network: the
    // re-entry sheet opens for the attempt's network although "ActiveAccessPoint" is "/" by the
    // time NetworkManager gives up, and although on SAE NetworkManager 1.42 says "not found"
    // (53) after the supplicant's timeout; the failure frees the list without a message and the
    // new profile does not stay; the right key then joins. Beside them, a WPA2 network that
    // really went out of range, and an SAE one heard too weakly to tell, are told in words, and
    // their profiles stay for NetworkManager to try again.
    void widgetRejectedKey_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<uint>("strength");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("snack");
        QTest::newRow("WPA2") << "Wpa2" << kPsk << 70u << QString() << QString();
        QTest::newRow("WPA3-SAE") << "Sae" << kSae << 70u << QString() << QString();
        QTest::newRow("transition") << "Both" << (kPsk | kSae) << 40u << QString() << QString();
        QTest::newRow("WPA2 out of range")
            << "Gone" << kPsk << 70u << QStringLiteral("out-of-range")
            << QStringLiteral("Could not join Gone yet: the network is out of range. It is saved, "
                              "and the device will keep trying to join it.");
        QTest::newRow("SAE too weak to tell")
            << "Faint" << kSae << 10u << QString()
            << QStringLiteral("Could not join Faint yet: the network is out of range. It is "
                              "saved, and the device will keep trying to join it.");
    }
    void widgetRejectedKey()
    {
        QFETCH(QString, ssid);
        QFETCH(uint, rsn);
        QFETCH(uint, strength);
        QFETCH(QString, outcome);
        QFETCH(QString, snack);
        if (m_device.isEmpty())
            QVERIFY(startNm({ { "Wpa2", "rightpass" }, { "Sae", "rightpass" },
                { "Both", "rightpass" }, { "Gone", "rightpass" }, { "Faint", "rightpass" } }));
        const QString ap = addAp(ssid, ssid, rsn, strength);
        m_bus.callMock(QStringLiteral("SetJoinOutcome"), { ssid, outcome });
        const auto stored = [&] { return NmOperations::wifiProfilesWithSsid(ssid).size(); };
        WifiWidget wifi;
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        wifi.connect(heap(qPrintable(ssid)), ap, false, heap("wrongpass"));
        QVERIFY(wifi.isConnecting());
        if (!snack.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, 5000);
            QCOMPARE(snacks.constFirst().constFirst().toString(), snack);
            QVERIFY(!wifi.passwordSheet());
            QVERIFY(!wifi.isConnecting());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            wifi.passwordSheet() && wifi.passwordSheet()->reEnterPassword(), 5000);
        QCOMPARE(wifi.passwordSheet()->ssid(), ssid);
        QTRY_VERIFY(!wifi.isConnecting());
        QCOMPARE(snacks.size(), 0);
        QTRY_COMPARE(stored(), 0);

        wifi.passwordSheet()->pressConnect(heap("rightpass"));
        QTRY_COMPARE_WITH_TIMEOUT(wifi.pairedSsid(), ssid, 5000);
        // The key was taken: no sheet asks for it again.
        QVERIFY(!wifi.passwordSheet());
        QCOMPARE(stored(), 1);
        QCOMPARE(snacks.size(), 0);
    }

    // A new network joined with the right key while NetworkManager autoconnects the profile the
    // moment it is added: the page's own activation replaces that one (deactivating and
    // disconnected with reason 60), which is not the end of this join. And a tap on a stored
    // network NetworkManager is already joining follows that activation instead of replacing it.
    void widgetJoinThroughAutoconnect()
    {
        QVERIFY(startNm({ { "Attic", "rightpass" } }, { { QStringLiteral("dhcp_ms"), 2000 } }));
        const QString attic = addAp(QStringLiteral("ap1"), QStringLiteral("Attic"), kPsk);
        addAp(QStringLiteral("ap2"), QStringLiteral("Home"), kPsk);
        WifiWidget wifi;
        QTRY_COMPARE(wifi.availableNetworks().size(), 2);
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        QSignalSpy sheets(&wifi, &WifiWidget::passwordSheetChanged);
        QList<Transition> seen;
        QObject owner;
        NmOperations::watchDeviceState(m_device, &owner, [&](uint state, uint, uint reason) {
            seen.append({ state, reason });
        });
        wifi.connect(heap("Attic"), attic, false, heap("rightpass"));
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired() || !snacks.isEmpty(), 5000);
        QVERIFY2(snacks.isEmpty(), qPrintable(snacks.value(0).value(0).toString()));
        QCOMPARE(wifi.pairedSsid(), QStringLiteral("Attic"));
        QCOMPARE(sheets.size(), 0);
        // The race happened: an activation was replaced on the way.
        QVERIFY(seen.contains(Transition { 30, 60 }));

        // Home stored and taken up by NetworkManager; the tap comes while that is under way.
        const QString home
            = m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("Home"));
        m_bus.callMock(QStringLiteral("SetJoinOutcome"), { QStringLiteral("Home"), "slow-dhcp" });
        QTRY_COMPARE(NmOperations::wifiProfilesWithSsid(QStringLiteral("Home")).size(), 1);
        QString underWay;
        NmOperations::activateConnection(home, m_device, NmOperations::noObject, &owner,
            [&](const CallResult<QString> &reply) { underWay = reply.value.value_or(QString()); });
        QTRY_VERIFY(!underWay.isEmpty()
            && NmOperations::deviceActiveConnection(m_device) == underWay
            && NmOperations::activeConnectionState(underWay) == 1u);
        const QList<WifiWidget::AvailableNetwork> rows = wifi.availableNetworks();
        const auto row = std::find_if(
            rows.cbegin(), rows.cend(), [](const auto &n) { return n.name == "Home"; });
        QVERIFY(row != rows.cend());
        wifi.tapAvailable(int(row - rows.cbegin()));
        QVERIFY(wifi.isConnecting());
        QTRY_VERIFY_WITH_TIMEOUT(wifi.pairedSsid() == QStringLiteral("Home"), 5000);
        QCOMPARE(wifi.pairedConnection(), underWay);
        QCOMPARE(snacks.size(), 0);
    }

    // NetworkManager reports success once either address family is done: when the router
    // advertisement beats DHCPv4, the panel first shows no "Ip" row, and gains it with the lease.
    void widgetDualStack()
    {
        QVERIFY(startNm({}, { { QStringLiteral("ipv4_delay_ms"), 800 } }));
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Dual"), 0);
        WifiWidget wifi;
        wifi.connect(heap("Dual"), ap);
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        const auto ipRow = [&] {
            for (const QVariant &row : wifi.pairedRows()) {
                if (row.toMap().value("first").toString() == QStringLiteral("Ip"))
                    return row.toMap().value("second").toMap().value("second").toString();
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ipRow().startsWith(QStringLiteral("192.168.1.")), 5000);
        QCOMPARE(wifi.pairedRows().size(), 3);
    }

    // Between scans the rows keep their places unless a network crosses a bar or networks come
    // and go: a drift within a bar does not swap neighbours under the user's finger.
    void widgetStableOrder()
    {
        QVERIFY(startNm({}, { { QStringLiteral("autoconnect"), false } }));
        const QString a = addAp(QStringLiteral("ap1"), QStringLiteral("Alpha"), 0, 60);
        const QString b = addAp(QStringLiteral("ap2"), QStringLiteral("Beta"), 0, 58);
        const QString g = addAp(QStringLiteral("ap3"), QStringLiteral("Gamma"), 0, 30);
        WifiWidget wifi;
        const auto names = [&] {
            QStringList list;
            for (const auto &row : wifi.availableNetworks())
                list.append(row.name);
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList { "Alpha", "Beta", "Gamma" }), 5000);
        const auto setStrength = [&](const QString &ap, uchar strength) {
            QVERIFY(m_bus.setNmProperty(ap,
                QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                QStringLiteral("Strength"), QVariant::fromValue(strength)));
            QTRY_COMPARE(NmOperations::accessPoint(ap).strength, uint(strength));
        };
        setStrength(b, 63); // still three bars, now the stronger one
        wifi.refresh();
        QTRY_VERIFY(wifi.availableNetworks().value(1).strength == 63u);
        QCOMPARE(names(), (QStringList { "Alpha", "Beta", "Gamma" }));
        // Gamma crosses into three bars as the strongest: it goes first, and Alpha and Beta keep
        // their order although Beta is now the stronger of the two.
        setStrength(g, 70);
        wifi.refresh();
        QTRY_COMPARE(names(), (QStringList { "Gamma", "Alpha", "Beta" }));
        setStrength(b, 80); // four bars
        wifi.refresh();
        QTRY_COMPARE(names(), (QStringList { "Beta", "Gamma", "Alpha" }));
        setStrength(a, 20); // one bar: last
        QTRY_COMPARE(names(), (QStringList { "Beta", "Gamma", "Alpha" }));
        QTRY_COMPARE(wifi.availableNetworks().value(2).strength, 20u);
        // A new network goes before the first row of its bar it is stronger than.
        addAp(QStringLiteral("ap4"), QStringLiteral("Delta"), 0, 72);
        wifi.refresh();
        QTRY_COMPARE(names(), (QStringList { "Beta", "Delta", "Gamma", "Alpha" }));
    }

    // A device gone unavailable mid-join ends the join at once, in words that fit why; with the
    // radio switched off the words say so. The join limit, shortened here, ends a join that
    // never comes to an end.
    void widgetJoinEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("snack");
        QTest::newRow("supplicant crash") << QStringLiteral("drop")
                                          << QStringLiteral("Could not join Lab: the Wi-Fi "
                                                            "hardware stopped responding");
        QTest::newRow("radio off")
            << QStringLiteral("radio") << QStringLiteral("Could not join Lab: Wi-Fi is off");
        QTest::newRow("no outcome")
            << QStringLiteral("limit")
            << QStringLiteral("Could not join Lab yet: the network did not answer. It is saved, "
                              "and the device will keep trying to join it.");
    }
    void widgetJoinEnds()
    {
        QFETCH(QString, how);
        QFETCH(QString, snack);
        // The handshake lasts for as long as the test needs.
        if (m_device.isEmpty()) {
            QVERIFY(startNm({ { "Lab", "rightpass" } },
                { { QStringLiteral("handshake_ms"), 600000 },
                    { QStringLiteral("autoconnect"), false } }));
            m_aps.insert(
                QStringLiteral("Lab"), addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk));
        }
        // Back to a disconnected device with its radio on after the row before.
        QVERIFY(m_bus.setNmProperty(QStringLiteral("/org/freedesktop/NetworkManager"),
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("WirelessEnabled"),
            true));
        m_bus.callMock(QStringLiteral("SetDeviceState"),
            { QVariant::fromValue(QDBusObjectPath(m_device)), 30u, 0u });
        QTRY_VERIFY(NmOperations::wirelessEnabled() && NmOperations::deviceState(m_device) == 30u);
        const QString ap = m_aps.value(QStringLiteral("Lab"));
        WifiWidget wifi;
        if (how == QStringLiteral("limit"))
            wifi.setJoinLimit(500);
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        wifi.connect(heap("Lab"), ap, false, heap("wrongpass"));
        QTRY_COMPARE_WITH_TIMEOUT(NmOperations::deviceState(m_device), 50u, 5000);
        if (how == QStringLiteral("radio"))
            QVERIFY(m_bus.setNmProperty(QStringLiteral("/org/freedesktop/NetworkManager"),
                QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("WirelessEnabled"),
                false));
        if (how != QStringLiteral("limit")) {
            QTRY_VERIFY(!NmOperations::wirelessEnabled() || how != QStringLiteral("radio"));
            m_bus.callMock(QStringLiteral("DropDevice"),
                { QVariant::fromValue(QDBusObjectPath(m_device)),
                    how == QStringLiteral("drop") ? 10u : 0u });
        }
        QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, 5000);
        QCOMPARE(snacks.constFirst().constFirst().toString(), snack);
        QVERIFY(!wifi.isConnecting());
        // With the radio off the page says so instead of waiting for networks.
        QCOMPARE(wifi.radioOff(), how == QStringLiteral("radio"));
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

    // The panel's network left from elsewhere (nmcli device disconnect, the access point gone):
    // the panel goes, instead of showing the network without its address.
    void widgetOutsideDisconnect()
    {
        QVERIFY(startNm());
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Cafe"), 0);
        WifiWidget wifi;
        wifi.connect(heap("Cafe"), ap);
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        QObject owner;
        bool done = false;
        NmOperations::disconnectDevice(
            m_device, &owner, [&](const CallResult<bool> &reply) { done = reply.ok(); });
        QTRY_VERIFY_WITH_TIMEOUT(done && NmOperations::deviceState(m_device) == 30u, 5000);
        QTRY_VERIFY(!wifi.isPaired());
        QVERIFY(wifi.pairedRows().isEmpty());
        QVERIFY(!wifi.disconnecting());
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

    // A stored profile whose security no longer fits the network (the router was changed):
    // NetworkManager 1.42 would never get past the supplicant and say "not found" after its
    // timeout. The tap asks for the new password at once, and the new profile replaces the
    // stale one.
    void widgetStaleProfile_data()
    {
        QTest::addColumn<uint>("before");
        QTest::addColumn<uint>("wpa");
        QTest::addColumn<uint>("rsn");
        QTest::newRow("open became WPA2") << 0u << 0x188u << 0x188u;
        QTest::newRow("WPA2 became WPA3 only") << kPsk << 0u << 0x488u;
    }
    void widgetStaleProfile()
    {
        QFETCH(uint, before);
        QFETCH(uint, wpa);
        QFETCH(uint, rsn);
        if (m_device.isEmpty())
            QVERIFY(startNm({ { "Cafe", "rightpass" } }));
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Cafe"), before);
        const QString stale
            = m_bus.addWiFiConnection(m_device, QStringLiteral("cafe"), QStringLiteral("Cafe"));
        const QString apIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
        QVERIFY(m_bus.setNmProperty(ap, apIface, QStringLiteral("Flags"), 1u));
        QVERIFY(m_bus.setNmProperty(ap, apIface, QStringLiteral("WpaFlags"), wpa));
        QVERIFY(m_bus.setNmProperty(ap, apIface, QStringLiteral("RsnFlags"), rsn));
        QTRY_VERIFY(NmOperations::accessPoint(ap).rsnFlags == rsn
            && NmOperations::wifiProfilesWithSsid(QStringLiteral("Cafe")) == QStringList { stale });
        WifiWidget wifi;
        QTRY_VERIFY_WITH_TIMEOUT(
            wifi.availableNetworks().size() == 1 && wifi.savedConnections().contains("Cafe"), 5000);
        wifi.tapAvailable(0);
        QVERIFY(wifi.passwordSheet());
        QVERIFY(!wifi.passwordSheet()->reEnterPassword());
        wifi.passwordSheet()->pressConnect(heap("rightpass"));
        QTRY_COMPARE_WITH_TIMEOUT(wifi.pairedSsid(), QStringLiteral("Cafe"), 5000);
        const QStringList stored = NmOperations::wifiProfilesWithSsid(QStringLiteral("Cafe"));
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.constFirst() != stale);
        // Back to a device without networks or profiles for the next row.
        wifi.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!wifi.isPaired(), 5000);
        NmOperations::deleteConnection(stored.constFirst(), &wifi, [](const CallResult<bool> &) {});
        m_bus.callMock(QStringLiteral("RemoveAccessPoint"), { m_device, ap });
        QTRY_VERIFY(NmOperations::connections().isEmpty()
            && NmOperations::accessPoints(m_device).isEmpty());
    }

    // Enhanced Open (OWE) networks encrypt without a password: no padlock, no sheet, and a
    // profile that NetworkManager can use with them (key management "owe"; none on the open half
    // of a transition pair). WEP (the privacy bit alone) is no open network: it is explained.
    void widgetOpenKinds_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<QString>("keyMgmt"); // of the new profile; empty: no security section
        QTest::addColumn<QString>("snack");
        QTest::newRow("OWE") << "Owe" << 1u << 0x888u << "owe" << QString();
        QTest::newRow("OWE transition") << "OweTm" << 0u << 0x1000u << QString() << QString();
        QTest::newRow("WEP") << "Old" << 1u << 0u << QString()
                             << "Old uses WEP, an old security this device does not join";
    }
    void widgetOpenKinds()
    {
        QFETCH(QString, ssid);
        QFETCH(uint, flags);
        QFETCH(uint, rsn);
        QFETCH(QString, keyMgmt);
        QFETCH(QString, snack);
        if (m_device.isEmpty())
            QVERIFY(startNm({}, { { QStringLiteral("autoconnect"), false } }));
        const QString ap = addAp(ssid, ssid, rsn);
        const QString apIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
        QVERIFY(m_bus.setNmProperty(ap, apIface, QStringLiteral("Flags"), flags));
        QVERIFY(m_bus.setNmProperty(ap, apIface, QStringLiteral("WpaFlags"), 0u));
        QTRY_VERIFY(NmOperations::accessPoint(ap).flags == flags);
        WifiWidget wifi;
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        QTRY_VERIFY_WITH_TIMEOUT(!wifi.availableNetworks().isEmpty(), 5000);
        const int row = int(wifi.accessPoints().indexOf(ap));
        QVERIFY(row >= 0);
        QCOMPARE(wifi.availableNetworks().at(row).secured, !snack.isEmpty());
        wifi.tapAvailable(row);
        QVERIFY(!wifi.passwordSheet());
        if (!snack.isEmpty()) {
            QCOMPARE(snacks.size(), 1);
            QCOMPARE(snacks.constFirst().constFirst().toString(), snack);
            QVERIFY(!wifi.isConnecting());
            QVERIFY(NmOperations::wifiProfilesWithSsid(ssid).isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(wifi.pairedSsid(), ssid, 5000);
        const QString profile = NmOperations::wifiProfilesWithSsid(ssid).value(0);
        const QStringList groups = m_bus
                                       .callMock(QStringLiteral("StoredGroups"),
                                           { QVariant::fromValue(QDBusObjectPath(profile)) })
                                       .arguments()
                                       .value(0)
                                       .toStringList();
        QCOMPARE(groups.contains(QStringLiteral("802-11-wireless-security")), !keyMgmt.isEmpty());
        if (!keyMgmt.isEmpty())
            QCOMPARE(
                storedSetting(profile, "802-11-wireless-security", "key-mgmt").toString(), keyMgmt);
        wifi.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!wifi.isPaired(), 5000);
    }

    // The access point tapped is gone by the time the password is confirmed (another object for
    // the same network took its place): the join goes out with "/", and the new profile still
    // carries the SSID's own bytes (not UTF-8 here) and WPA3's key management.
    void widgetGoneAccessPoint()
    {
        const QByteArray bytes("Caf\xe9 3");
        QVERIFY(startNm({}, { { QStringLiteral("autoconnect"), false } }));
        const QString apIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
        const auto saeAp = [&](const QString &name) {
            const QString ap = addAp(name, QStringLiteral("placeholder"), kSae);
            m_bus.setNmProperty(ap, apIface, QStringLiteral("WpaFlags"), 0u);
            m_bus.setNmProperty(ap, apIface, QStringLiteral("Ssid"), bytes);
            return ap;
        };
        const QString first = saeAp(QStringLiteral("ap1"));
        QTRY_VERIFY(NmOperations::accessPoint(first).ssid == bytes);
        WifiWidget wifi;
        QTRY_VERIFY_WITH_TIMEOUT(wifi.availableNetworks().size() == 1
                && wifi.availableNetworks().constFirst().ssid == bytes,
            5000);
        wifi.tapAvailable(0);
        QVERIFY(wifi.passwordSheet());
        m_bus.callMock(QStringLiteral("RemoveAccessPoint"), { m_device, first });
        const QString second = saeAp(QStringLiteral("ap2"));
        QTRY_VERIFY(!NmOperations::accessPoint(first).found
            && NmOperations::accessPoint(second).ssid == bytes);
        wifi.passwordSheet()->pressConnect(heap("rightpass"));
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        const QString profile = NmOperations::connections().value(0);
        QCOMPARE(storedSetting(profile, "802-11-wireless", "ssid").toByteArray(), bytes);
        QCOMPARE(storedSetting(profile, "802-11-wireless-security", "key-mgmt").toString(),
            QStringLiteral("sae"));
    }

    // NetworkManager restarts while the re-entry sheet of a stored network is open, and numbers
    // its profiles afresh: the path of the rejected profile now names another network's. The
    // confirmed password replaces the rejected profile (found by its UUID), and no other.
    void widgetRestartRenumbers()
    {
        const QJsonObject more { { QStringLiteral("autoconnect"), false } };
        QVERIFY(startNm({ { "Lab", "rightpass" } }, more));
        addAp(QStringLiteral("ap1"), QStringLiteral("Lab"), kPsk);
        const auto store = [&](const QString &ssid, const QString &psk, const QString &uuid) {
            NetworkManagerSetting record(ssid, psk);
            if (!uuid.isEmpty())
                record.connection.uuid = uuid;
            QString path;
            QObject owner;
            NmOperations::addConnection(record.ser(), &owner,
                [&](const CallResult<QString> &reply) { path = reply.value.value_or(QString()); });
            (void)QTest::qWaitFor([&] { return !path.isEmpty(); }, 5000);
            return path;
        };
        const QString rejected = store(QStringLiteral("Lab"), QStringLiteral("wrongpass"), {});
        QTRY_COMPARE(NmOperations::wifiProfilesWithSsid(QStringLiteral("Lab")).size(), 1);
        const QString uuid = NmOperations::profileUuid(rejected);
        QVERIFY(!uuid.isEmpty());
        WifiWidget wifi;
        QTRY_VERIFY_WITH_TIMEOUT(wifi.availableNetworks().size() == 1, 5000);
        wifi.tapAvailable(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            wifi.passwordSheet() && wifi.passwordSheet()->reEnterPassword(), 5000);

        m_bus.stopService(QStringLiteral("nm"));
        QTRY_VERIFY_WITH_TIMEOUT(!NmOperations::running(), 5000);
        QVERIFY(m_bus.startNetworkManager(
            QJsonObject { { QStringLiteral("step_ms"), 40 }, { QStringLiteral("scan_jitter"), 0 },
                { QStringLiteral("dhcp_ms"), 200 }, { QStringLiteral("autoconnect"), false },
                { QStringLiteral("passwords"), QJsonObject { { "Lab", "rightpass" } } } }));
        m_device = m_bus.addWiFiDevice(QStringLiteral("wlan7"));
        addAp(QStringLiteral("ap7"), QStringLiteral("Lab"), kPsk);
        addAp(QStringLiteral("ap8"), QStringLiteral("Home"), kPsk);
        const QString home = store(QStringLiteral("Home"), QStringLiteral("homepass"), {});
        const QString lab = store(QStringLiteral("Lab"), QStringLiteral("wrongpass"), uuid);
        QCOMPARE(home, rejected); // the path NetworkManager gave the rejected profile before
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::wirelessDevice() == m_device
                && NmOperations::profileWithUuid(uuid) == lab,
            5000);
        QVERIFY(wifi.passwordSheet());

        wifi.passwordSheet()->pressConnect(heap("rightpass"));
        QTRY_COMPARE_WITH_TIMEOUT(wifi.pairedSsid(), QStringLiteral("Lab"), 5000);
        // The deletion went out before the activation.
        QVERIFY(NmOperations::connections().contains(home));
        QCOMPARE(NmOperations::wifiProfilesWithSsid(QStringLiteral("Home")), QStringList { home });
        QTRY_VERIFY(!NmOperations::connections().contains(lab));
    }

    // A profile private to another user: NetworkManager refuses this user its settings (libnm
    // then leaves it out). The Saved list shows the others, and the network is a new one here.
    void widgetPrivateProfile()
    {
        QVERIFY(startNm({},
            { { QStringLiteral("autoconnect"), false },
                { QStringLiteral("caller"), QStringLiteral("tavra") } }));
        addAp(QStringLiteral("ap1"), QStringLiteral("Office"), kPsk);
        addAp(QStringLiteral("ap2"), QStringLiteral("Home"), kPsk, 40);
        const QString office
            = m_bus.addWiFiConnection(m_device, QStringLiteral("office"), QStringLiteral("Office"));
        m_bus.callMock(QStringLiteral("SetPermissions"),
            { QVariant::fromValue(QDBusObjectPath(office)), QStringList { "other" } });
        m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("Home"));
        QTRY_COMPARE(NmOperations::wifiProfilesWithSsid(QStringLiteral("Home")).size(), 1);
        WifiWidget wifi;
        QTRY_COMPARE_WITH_TIMEOUT(wifi.savedNetworks(), QStringList { "Home" }, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(wifi.availableNetworks().size() == 2, 5000);
        QCOMPARE(wifi.availableNetworks().constFirst().name, QStringLiteral("Office"));
        wifi.tapAvailable(0);
        QVERIFY(wifi.passwordSheet());
        QVERIFY(!wifi.passwordSheet()->reEnterPassword());
    }

    // After the user's Disconnect NetworkManager blocks autoconnect on the device until the next
    // join by hand: the page says the device stays offline.
    void widgetDisconnectStaysOffline()
    {
        QVERIFY(startNm());
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Home"), kPsk);
        m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("Home"));
        QTRY_COMPARE(NmOperations::wifiProfilesWithSsid(QStringLiteral("Home")).size(), 1);
        WifiWidget wifi;
        QSignalSpy snacks(&wifi, &WifiWidget::snackBar);
        QTRY_VERIFY_WITH_TIMEOUT(!wifi.savedConnections().isEmpty(), 5000);
        wifi.connect(heap("Home"), ap, true);
        QTRY_VERIFY_WITH_TIMEOUT(wifi.isPaired(), 5000);
        wifi.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!wifi.isPaired(), 5000);
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.constFirst().constFirst().toString(),
            QStringLiteral("Disconnected from Home. The device stays offline until you join a "
                           "network."));
        QCOMPARE(NmOperations::deviceState(m_device), 30u);
    }

    // The stand-in's scans as NetworkManager 1.42 starts them: a request is accepted at once but
    // waits while the device activates and while the rate limit holds; a join whose network is
    // not in range gets a fake access point for as long as it lasts.
    void standinScansAndFakeAccessPoint()
    {
        QVERIFY(startNm({},
            { { QStringLiteral("autoconnect"), false }, { QStringLiteral("scan_rate_ms"), 600000 },
                { QStringLiteral("dhcp_ms"), 600000 } }));
        const QString ap = addAp(QStringLiteral("ap1"), QStringLiteral("Home"), 0);
        const auto pending = [&] {
            return m_bus.callMock(QStringLiteral("ScanPending"), {}).arguments().value(0).toBool();
        };
        QObject owner;
        int answered = 0;
        const auto request = [&] {
            NmOperations::requestScan(m_device, &owner, [&](const CallResult<bool> &reply) {
                QVERIFY2(reply.ok(), qPrintable(reply.errorText()));
                ++answered;
            });
        };
        request();
        QTRY_VERIFY(answered == 1 && NmOperations::lastScan(m_device) != -1);
        const qint64 first = NmOperations::lastScan(m_device);
        request(); // within the rate limit: accepted, not started
        QTRY_COMPARE(answered, 2);
        QVERIFY(pending());
        m_bus.callMock(QStringLiteral("SetScanLimits"), { 0u, 0u });
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::lastScan(m_device) > first, 5000);
        QVERIFY(!pending());

        // While the device activates (held in ip-config) a request waits for its end.
        m_bus.callMock(QStringLiteral("SetJoinOutcome"), { QStringLiteral("Home"), "slow-dhcp" });
        const QString home
            = m_bus.addWiFiConnection(m_device, QStringLiteral("home"), QStringLiteral("Home"));
        QTRY_VERIFY(NmOperations::connections().contains(home));
        NmOperations::activateConnection(
            home, m_device, ap, &owner, [](const CallResult<QString> &) {});
        QTRY_COMPARE_WITH_TIMEOUT(NmOperations::deviceState(m_device), 70u, 5000);
        const qint64 before = NmOperations::lastScan(m_device);
        request();
        QTRY_COMPARE(answered, 3);
        QVERIFY(pending());
        QCOMPARE(NmOperations::lastScan(m_device), before);
        m_bus.callMock(QStringLiteral("SetDeviceState"),
            { QVariant::fromValue(QDBusObjectPath(m_device)), 100u, 0u });
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::lastScan(m_device) > before, 5000);
        QVERIFY(!pending());

        // A network out of range, joined with "/": a fake access point with its name and no
        // signal stands in while the join lasts.
        const QString attic
            = m_bus.addWiFiConnection(m_device, QStringLiteral("attic"), QStringLiteral("Home"));
        QVERIFY(m_bus.callMock(QStringLiteral("RemoveAccessPoint"), { m_device, ap }).type()
            == QDBusMessage::ReplyMessage);
        QTRY_VERIFY(NmOperations::accessPoints(m_device).isEmpty());
        NmOperations::activateConnection(
            attic, m_device, NmOperations::noObject, &owner, [](const CallResult<QString> &) {});
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::accessPoints(m_device).size() == 1, 5000);
        const QString fake = NmOperations::accessPoints(m_device).constFirst();
        QCOMPARE(NmOperations::accessPoint(fake).ssid, QByteArray("Home"));
        QCOMPARE(NmOperations::accessPoint(fake).strength, 0u);
        QTRY_VERIFY_WITH_TIMEOUT(NmOperations::deviceState(m_device) == 30u
                && NmOperations::deviceStateReason(m_device) == 0u
                && NmOperations::accessPoints(m_device).isEmpty(),
            5000);
    }

private:
    PrivateBus m_bus;
    QString m_device;
    QHash<QString, QString> m_aps;
};

QTEST_GUILESS_MAIN(TestWifiWidget)
#include "tst_wifiwidget.moc"
