#include "failtest.h"
#include "nmclient.h"
#include "nmoperations.h"
#include "privatebus.h"
#include "timersran.h"
#include "wifipasssheet.h"
#include "wifiwidget.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "qmlplugins.h"
#include "uidriver.h"

namespace {

const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettings = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kApIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kWirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
constexpr uint kPsk = 0x100;
constexpr uint kSae = 0x400;

// The page as the settings popup holds it: a narrow column on the right of a full window, with
// popups (the password sheet, the forget confirmation) over the whole window.
const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Network
ApplicationWindow {
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property alias pageLoader: loader
    Loader {
        id: loader
        x: 448; y: 140; width: 384; height: 640
        active: false
        sourceComponent: Component { WifiPage {} }
    }
}
)";

} // namespace

// The Wi-Fi page: the real view and its state object on the offscreen platform, against the
// NetworkManager stand-in on a private bus. Each function runs in a process of its own (libnm
// keeps its bus connection for the life of the process).
class TestWifiUi : public QObject
{
    Q_OBJECT

    // --- the stand-in ---
    QDBusMessage call(const QString &path, const QString &iface, const QString &method,
        const QVariantList &args = {}) const
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kNm, path, iface, method);
        msg.setArguments(args);
        const QDBusMessage reply = m_bus.connection().call(msg, QDBus::Block, 10000);
        // A stand-in that refused the test's own setup would make any later check meaningless.
        failOnErrorAnswer(reply, QStringLiteral("%1 %2").arg(path, method), __FILE__, __LINE__);
        return reply;
    }
    QDBusMessage mock(const QString &path, const QString &method, const QVariantList &args) const
    {
        return call(path, QStringLiteral("org.freedesktop.DBus.Mock"), method, args);
    }
    QVariant property(const QString &path, const QString &iface, const QString &name) const
    {
        const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), { iface, name });
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    void setProperty(
        const QString &path, const QString &iface, const QString &name, const QVariant &value) const
    {
        call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            { iface, name, QVariant::fromValue(QDBusVariant(value)) });
    }
    QStringList profiles() const
    {
        QStringList paths;
        const QVariant value
            = property(kSettings, QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                QStringLiteral("Connections"));
        for (const QDBusObjectPath &path : qdbus_cast<QList<QDBusObjectPath>>(value))
            paths.append(path.path());
        return paths;
    }
    QVariant stored(const QString &profile, const QString &group, const QString &key) const
    {
        return mock(QStringLiteral("/org/freedesktop"), QStringLiteral("StoredSetting"),
            { QVariant::fromValue(QDBusObjectPath(profile)), group, key })
            .arguments()
            .value(0)
            .value<QDBusVariant>()
            .variant();
    }
    QStringList storedGroups(const QString &profile) const
    {
        return mock(QStringLiteral("/org/freedesktop"), QStringLiteral("StoredGroups"),
            { QVariant::fromValue(QDBusObjectPath(profile)) })
            .arguments()
            .value(0)
            .toStringList();
    }
    // How often the shell called `method` on the object at `path`.
    int calls(const QString &path, const QString &method) const
    {
        const QDBusMessage reply = mock(path, QStringLiteral("GetMethodCalls"), { method });
        const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
        int count = 0;
        arg.beginArray();
        while (!arg.atEnd()) {
            quint64 stamp = 0;
            QVariantList args;
            arg.beginStructure();
            arg >> stamp >> args;
            arg.endStructure();
            ++count;
        }
        arg.endArray();
        return count;
    }
    QString activeConnection() const
    {
        return property(m_device, kDeviceIface, QStringLiteral("ActiveConnection"))
            .value<QDBusObjectPath>()
            .path();
    }

    // The stand-in behaves as NetworkManager does; strengths hold still between scans unless a
    // test asks for drift, so rows can be compared with what the stand-in was given.
    bool startNm(const QJsonObject &passwords = {}, const QString &device = QStringLiteral("wlan0"))
    {
        QJsonObject parameters { { QStringLiteral("step_ms"), 80 },
            { QStringLiteral("scan_jitter"), 0 }, { QStringLiteral("dhcp_ms"), 300 },
            { QStringLiteral("handshake_ms"), 300 } };
        if (!passwords.isEmpty())
            parameters.insert(QStringLiteral("passwords"), passwords);
        if (!m_bus.startNetworkManager(parameters))
            return false;
        m_device = m_bus.addWiFiDevice(device);
        return !m_device.isEmpty();
    }
    QString root() const { return QStringLiteral("/org/freedesktop"); }
    // The visible text item under `from` that shows `text`.
    static QQuickItem *textItem(QQuickItem *from, const QString &text)
    {
        if (!from || !from->isVisible())
            return nullptr;
        if (from->inherits("QQuickText") && from->property("text").toString() == text)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *found = textItem(child, text))
                return found;
        }
        return nullptr;
    }
    // The width the text takes drawn as plain text in the item's font: markup drawn as markup is
    // narrower (the tags vanish).
    qreal plainWidth(QQuickItem *item)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nText { textFormat: Text.PlainText }", QUrl());
        std::unique_ptr<QObject> probe(component.create());
        probe->setProperty("font", item->property("font"));
        probe->setProperty("text", item->property("text"));
        return probe->property("implicitWidth").toReal();
    }
    // Types a password into the open sheet and presses "Connect".
    bool typePassword(const QString &text)
    {
        if (!QTest::qWaitFor(
                [&] { return Ui::find(m_window, QStringLiteral("wifiKeyboard")) != nullptr; }))
            return false;
        QTest::qWait(300);
        return Ui::type(m_window, text) && tap(QStringLiteral("passwordConnect"));
    }
    QString addAp(const QString &name, const QString &ssid, uchar strength, uint rsn, int wpa = -1)
    {
        const QString path = m_bus.addAccessPoint(m_device, name, ssid, strength, rsn);
        if (wpa >= 0)
            setProperty(path, kApIface, QStringLiteral("WpaFlags"), uint(wpa));
        return path;
    }
    // A stored profile, connected (as after a join) when `connect` is set.
    QString storeProfile(const QString &name, const QString &ssid, bool connect)
    {
        const QString profile = m_bus.addWiFiConnection(m_device, name, ssid);
        if (connect)
            call(QStringLiteral("/org/freedesktop/NetworkManager"), kNm,
                QStringLiteral("ActivateConnection"),
                { QVariant::fromValue(QDBusObjectPath(profile)),
                    QVariant::fromValue(QDBusObjectPath(m_device)),
                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) });
        return profile;
    }

    // libnm's copy holds what the stand-in was given: the profiles, and the device's access
    // points and active connection.
    bool libnmHoldsTheStandIn() const
    {
        return QTest::qWaitFor(
            [&] {
                QStringList copied = NmOperations::connections();
                QStringList given = profiles();
                copied.sort();
                given.sort();
                if (copied != given)
                    return false;
                if (m_device.isEmpty())
                    return true;
                QStringList copiedAps = NmOperations::accessPoints(m_device);
                QStringList givenAps;
                for (const QDBusObjectPath &ap : qdbus_cast<QList<QDBusObjectPath>>(
                         property(m_device, kWirelessIface, QStringLiteral("AccessPoints"))))
                    givenAps.append(ap.path());
                copiedAps.sort();
                givenAps.sort();
                const QString copiedActive = NmOperations::deviceActiveConnection(m_device);
                return copiedAps == givenAps
                    && (copiedActive.isEmpty() ? QStringLiteral("/") : copiedActive)
                    == activeConnection();
            },
            10000);
    }
    // --- the page ---
    bool openPage()
    {
        if (NmClient::instance()->connectAndWait(5000) != NmClient::ConnectResult::Connected)
            return false;
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.loadData(harness);
        if (m_engine.rootObjects().isEmpty())
            return false;
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
        if (!m_window || !QTest::qWaitForWindowExposed(m_window))
            return false;
        // libnm's copy must hold what the stand-in was given before the page reads it.
        if (!libnmHoldsTheStandIn())
            return false;
        QObject *loader = m_window->property("pageLoader").value<QObject *>();
        loader->setProperty("active", true);
        return wifi() != nullptr;
    }
    WifiWidget *wifi() const
    {
        QObject *loader = m_window->property("pageLoader").value<QObject *>();
        QObject *page = loader->property("item").value<QObject *>();
        return page ? page->property("wifi").value<WifiWidget *>() : nullptr;
    }
    // Past its fade-in, so the tap lands where the user sees the item.
    bool tap(const QString &name)
    {
        if (!QTest::qWaitFor([&] { return Ui::find(m_window, name) != nullptr; }, Ui::Wait::shown))
            return false;
        QTest::qWait(Ui::Wait::fade);
        QQuickItem *item = Ui::find(m_window, name);
        if (item)
            Ui::tap(m_window, item);
        return item != nullptr;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (const WifiWidget::AvailableNetwork &row : wifi()->availableNetworks())
            names << row.name;
        return names;
    }
    // Saves what the user sees for review, and judges it: nothing cut, spilling or overlapping.
    void screenshot(const QString &name)
    {
        QTest::qWait(Ui::Wait::fade);
        Ui::grab(m_window, QStringLiteral("screenshots/wifi-%1.png").arg(name));
        QString found;
        QVERIFY2(Ui::judged(m_window, &found), qPrintable(name + QStringLiteral(":\n") + found));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        qDBusRegisterMetaType<QVariantList>();
    }

    // The tabs: a spinner until the first accepted scan, then the networks strongest first;
    // "No saved networks" until the first reload, then the stored Wi-Fi profiles only.
    void availableAndSaved()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", "Cafe", 40, 0);
        addAp("ap3", "", 60, kPsk);
        addAp("ap4", "Cafe", 20, 0);
        addAp("ap5", "Flagged", 30, 0x2000, 0x2000); // bits beyond the security ones
        m_bus.addWiFiConnection(m_device, "home", "Home");
        QVERIFY(!m_bus.callMock("AddWiredProfile", {}).arguments().value(0).toString().isEmpty());
        QVERIFY(openPage());

        QVERIFY(Ui::find(m_window, "wifiTabs"));
        QVERIFY(Ui::find(m_window, "availableLoading"));
        QVERIFY(!Ui::find(m_window, "availableList"));
        screenshot("available-waiting");
        // The rows come with the first accepted scan request, the one made at opening.
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableList"), Ui::Wait::shown);
        QCOMPARE(calls(m_device, "RequestScan"), 1);
        QCOMPARE(rowNames(), (QStringList { "Home", "hidden", "Cafe", "Flagged", "Cafe" }));
        const auto rows = wifi()->availableNetworks();
        QCOMPARE(rows.at(0).secured, true);
        QCOMPARE(rows.at(1).secured, true);
        QCOMPARE(rows.at(2).secured, false);
        QCOMPARE(rows.at(3).secured, false);
        // A tap on row i uses the access point at i: both lists keep one order.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(uint(property(wifi()->accessPoints().at(i), kApIface, "Strength").toUInt()),
                rows.at(i).strength);
        QVERIFY(Ui::find(m_window, "availableRow_hidden"));
        screenshot("available");

        QVERIFY(tap("wifiTab_Saved"));
        QTRY_VERIFY(Ui::find(m_window, "savedList"));
        QCOMPARE(wifi()->savedNetworks(), QStringList { "Home" });
        screenshot("saved");
    }

    // A row whose network has a stored profile says "Saved": the device joins it by itself. The
    // mark follows the stored profiles while the page is open, without a scan.
    void savedMarked()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", "Cafe", 60, 0);
        addAp("ap3", "", 40, kPsk);
        m_bus.addWiFiConnection(m_device, "home", "Home");
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Cafe"), Ui::Wait::shown);
        const auto marked = [&](const QString &row) {
            return textItem(Ui::find(m_window, "availableRow_" + row), QStringLiteral("Saved"))
                != nullptr;
        };
        QTRY_VERIFY(marked("Home"));
        QVERIFY(!marked("Cafe"));
        QVERIFY(!marked("hidden"));
        screenshot("available-saved-marked");
        const int scans = calls(m_device, "RequestScan");
        m_bus.addWiFiConnection(m_device, "cafe", "Cafe");
        QTRY_VERIFY_WITH_TIMEOUT(marked("Cafe"), Ui::Wait::service);
        wifi()->forgetNetwork("Home");
        wifi()->confirmForget();
        QTRY_VERIFY_WITH_TIMEOUT(!marked("Home"), Ui::Wait::service);
        QVERIFY(marked("Cafe"));
        QCOMPARE(calls(m_device, "RequestScan"), scans);
    }

    // Wi-Fi switched off is not a dead end: "Turn on Wi-Fi" switches the radio on through
    // NetworkManager and the networks come back. A hardware switch (rfkill's hard block) that
    // keeps it off is said, and no switch is offered.
    void radioOff_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("switchedOff") << false;
        QTest::newRow("hardwareBlock") << true;
    }
    void radioOff()
    {
        QFETCH(bool, blocked);
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Home"), Ui::Wait::shown);
        if (blocked)
            m_bus.callMock("SetRadioHardware", { false });
        else
            QVERIFY(m_bus.setNmProperty(QStringLiteral("/org/freedesktop/NetworkManager"), kNm,
                QStringLiteral("WirelessEnabled"), false));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "wifiOff"), Ui::Wait::shown);
        if (blocked) {
            QCOMPARE(Ui::text(m_window, "wifiOff"),
                QStringLiteral("Wi-Fi is off. A switch on the device, or its firmware, keeps it "
                               "off: it cannot be turned on here."));
            QVERIFY(!Ui::find(m_window, "turnOnWifi"));
            screenshot("radio-blocked");
            return;
        }
        QCOMPARE(Ui::text(m_window, "wifiOff"), QStringLiteral("Wi-Fi is off"));
        screenshot("radio-off");
        QVERIFY(tap("turnOnWifi"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Home"), Ui::Wait::shown);
        QVERIFY(NmOperations::wirelessEnabled());
        QVERIFY(!wifi()->turningOn());
    }

    // The stored profiles come from libnm's copy and its signals: a profile added while the page
    // is open appears, and the page sends no "GetSettings" of its own for the list (libnm reads
    // each profile once for its copy).
    void savedFromLocalCopy()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        const QString home = m_bus.addWiFiConnection(m_device, "home", "Home");
        QVERIFY(openPage());
        QVERIFY(tap("wifiTab_Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "savedRow_Home"), Ui::Wait::shown);
        addAp("ap2", "Cafe", 60, kPsk);
        const QString cafe = m_bus.addWiFiConnection(m_device, "cafe", "Cafe");
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "savedRow_Cafe"), Ui::Wait::shown);
        const int homeReads = calls(home, "GetSettings");
        const int cafeReads = calls(cafe, "GetSettings");
        QVERIFY(timersOfRan(3000)); // what two of the old 1.5 s reloads would have read
        QCOMPARE(calls(home, "GetSettings"), homeReads);
        QCOMPARE(calls(cafe, "GetSettings"), cafeReads);
    }

    void wirelessUnavailable()
    {
        QVERIFY(m_bus.startNetworkManager());
        QVERIFY(openPage());
        QTRY_VERIFY(Ui::find(m_window, "wirelessUnavailable"));
        QCOMPARE(
            Ui::text(m_window, "wirelessUnavailable"), QStringLiteral("Wireless unavailable!"));
        QVERIFY(!Ui::find(m_window, "wifiTabs"));
        screenshot("unavailable");
    }

    // NetworkManager scans by itself: the page asks once when it opens and again only at the
    // user's refresh, and follows "LastScan" and the access points' signals in between.
    void scansOnlyWhenAsked()
    {
        QVERIFY(startNm());
        const QString home = addAp("ap1", "Home", 80, kPsk);
        const QString wireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(calls(m_device, "RequestScan"), 1, Ui::Wait::service);
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), QStringList { "Home" }, Ui::Wait::service);
        // NetworkManager's own scans: a new network, another strength, "LastScan" moving.
        addAp("ap2", "Cafe", 90, 0);
        setProperty(home, kApIface, "Strength", QVariant::fromValue(uchar(95)));
        QVERIFY(m_bus.setNmProperty(m_device, wireless, "LastScan", qint64(5000)));
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList { "Home", "Cafe" }), Ui::Wait::service);
        QVERIFY(timersOfRan(3000)); // what two of the old 1.5 s refreshes would have asked
        QCOMPARE(calls(m_device, "RequestScan"), 1);
        wifi()->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(calls(m_device, "RequestScan"), 2, Ui::Wait::service);
    }

    // An open network joins at once with a profile without security; the panel then shows it
    // and keeps its values for the same network.
    void joinOpenNetwork()
    {
        QVERIFY(startNm());
        addAp("ap1", "Cafe", 70, 0);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Cafe"), Ui::Wait::shown);
        const QStringList before = profiles();
        QVERIFY(tap("availableRow_Cafe"));
        QVERIFY(wifi()->isConnecting());
        QVERIFY(!wifi()->passwordSheet());
        QTRY_VERIFY(Ui::find(m_window, "pairedPanel"));
        const QStringList added = QStringList(profiles()).mid(before.size());
        QCOMPARE(added.size(), 1);
        QCOMPARE(storedGroups(added.first()),
            (QStringList { "connection", "802-11-wireless", "ipv4", "ipv6" }));
        QVERIFY(!wifi()->isConnecting());
        QCOMPARE(Ui::text(m_window, "pairedSsid"), QStringLiteral("Cafe"));
        const QVariantList rows = wifi()->pairedRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toMap().value("first").toString(), QStringLiteral("Signals"));
        QCOMPARE(rows.at(0).toMap().value("second").toMap().value("second").toString(),
            QStringLiteral("70"));
        QCOMPARE(rows.at(1).toMap().value("second").toMap().value("second").toString(),
            QStringLiteral("None"));
        QCOMPARE(rows.at(2).toMap().value("first").toString(), QStringLiteral("Ip"));
        QVERIFY(rows.at(2).toMap().value("second").toMap().value("second").toString().startsWith(
            "192.168.1."));
        screenshot("paired-open");

        // Same network, new activation, weaker signal: the panel keeps what it was built with.
        setProperty(
            wifi()->accessPoints().value(0), kApIface, "Strength", QVariant::fromValue(uchar(20)));
        const QString old = activeConnection();
        call("/org/freedesktop/NetworkManager", kNm, "ActivateConnection",
            { QVariant::fromValue(QDBusObjectPath(added.first())),
                QVariant::fromValue(QDBusObjectPath(m_device)),
                QVariant::fromValue(QDBusObjectPath("/")) });
        QTRY_VERIFY(activeConnection() != old);
        QTRY_COMPARE_WITH_TIMEOUT(
            wifi()->pairedConnection(), activeConnection(), Ui::Wait::service);
        QCOMPARE(
            wifi()->pairedRows().at(0).toMap().value("second").toMap().value("second").toString(),
            QStringLiteral("70"));
    }

    // A stored network joins with its stored profile: no sheet, no new profile.
    void joinStoredNetwork()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        const QString profile = storeProfile("home", "Home", false);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(
            Ui::find(m_window, "availableRow_Home") && !wifi()->savedConnections().isEmpty(),
            Ui::Wait::shown);
        QVERIFY(tap("availableRow_Home"));
        QVERIFY(!wifi()->passwordSheet());
        QTRY_VERIFY(Ui::find(m_window, "pairedPanel"));
        QCOMPARE(profiles(), QStringList { profile });
        QCOMPARE(property(activeConnection(), "org.freedesktop.NetworkManager.Connection.Active",
                     "Connection")
                     .value<QDBusObjectPath>()
                     .path(),
            profile);
        const QVariantList rows = wifi()->pairedRows();
        QCOMPARE(rows.at(1).toMap().value("second").toMap().value("second").toString(),
            QStringLiteral("wpa-psk"));
    }

    // The sheet: dismissing it frees the list; "Connect" with an empty field still hands the
    // empty text on (NetworkManager refuses that key and the user is told); the password typed
    // on the on-screen keyboard is what NetworkManager gets.
    void passwordSheet()
    {
        QVERIFY(startNm());
        addAp("ap1", "Lab", 80, kPsk);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Lab"), Ui::Wait::shown);

        QVERIFY(tap("availableRow_Lab"));
        QTRY_VERIFY(Ui::find(m_window, "passwordCard"));
        QCOMPARE(Ui::text(m_window, "passwordSheetSsid"), QStringLiteral("Lab"));
        QVERIFY(!Ui::find(m_window, "incorrectPassword"));
        QVERIFY(Ui::find(m_window, "availableRow_Lab")
                    ->findChild<QQuickItem *>("rowSpinner")
                    ->isVisible());
        screenshot("sheet");
        Ui::tapAt(m_window, QPointF(60, 60));
        QTRY_VERIFY(!wifi()->passwordSheet());
        QVERIFY(!wifi()->isConnecting());

        QVERIFY(tap("availableRow_Lab"));
        QTRY_VERIFY(Ui::find(m_window, "passwordConnect"));
        const int before = int(profiles().size());
        QVERIFY(tap("passwordConnect"));
        QTRY_VERIFY(Ui::find(m_window, "pageSnackBar"));
        QCOMPARE(Ui::text(m_window, "pageSnackBarText"),
            QStringLiteral("Could not join Lab: the password must be 8 to 63 characters"));
        QVERIFY(!wifi()->isConnecting());
        QCOMPARE(int(profiles().size()), before);
        screenshot("refused-key");

        QVERIFY(tap("availableRow_Lab"));
        QTRY_VERIFY(Ui::find(m_window, "wifiKeyboard"));
        QTest::qWait(300);
        QVERIFY(Ui::type(m_window, "tavrapass"));
        QQuickItem *field = Ui::find(m_window, "passwordField");
        QCOMPARE(field->property("text").toString(), QStringLiteral("tavrapass"));
        QVERIFY(field->property("displayText").toString() != QStringLiteral("tavrapass"));
        QVERIFY(tap("passwordEye"));
        QTRY_COMPARE(field->property("displayText").toString(), QStringLiteral("tavrapass"));
        screenshot("sheet-typed");
        QVERIFY(tap("passwordConnect"));
        QTRY_COMPARE(int(profiles().size()), before + 1);
        const QString added = profiles().constLast();
        QCOMPARE(stored(added, "802-11-wireless-security", "psk").toString(),
            QStringLiteral("tavrapass"));
        QCOMPARE(stored(added, "802-11-wireless-security", "key-mgmt").toString(),
            QStringLiteral("wpa-psk"));
        QTRY_VERIFY(!wifi()->passwordSheet());
        QTRY_VERIFY(Ui::find(m_window, "pairedPanel"));
    }

    // A rejected key, three ways: a new network's first key, as NetworkManager rejects it
    // without a secret agent (need-auth for 3 ms, then failed with no-secrets); a stored
    // profile's key; and a key rejected while a secret agent runs, where NetworkManager holds the
    // device at need-auth. Each opens the re-entry sheet with the red line and an empty field.
    // Without an agent the failure frees the list, a new profile whose first join failed is not
    // kept, and the key typed again joins with a profile that replaces the rejected one; with
    // an agent, dismissing the sheet changes nothing.
    void rejectedKey_data()
    {
        QTest::addColumn<bool>("storedProfile");
        QTest::addColumn<bool>("agent");
        QTest::newRow("new") << false << false;
        QTest::newRow("stored") << true << false;
        QTest::newRow("agent") << false << true;
    }
    void rejectedKey()
    {
        QFETCH(bool, storedProfile);
        QFETCH(bool, agent);
        QVERIFY(startNm({ { "Lab", "rightpass" } }));
        if (agent)
            mock(root(), "SetSecretAgent", { true });
        addAp("ap1", "Lab", 80, kPsk);
        const QString stale = storedProfile ? storeProfile("lab", "Lab", false) : QString();
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Lab"), Ui::Wait::shown);
        QVERIFY(tap("availableRow_Lab"));
        if (!storedProfile) {
            QTRY_VERIFY(Ui::find(m_window, "wifiKeyboard"));
            QTest::qWait(300);
            QVERIFY(Ui::type(m_window, "wrongpass"));
            QVERIFY(tap("passwordConnect"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            wifi()->passwordSheet() && wifi()->passwordSheet()->reEnterPassword(),
            Ui::Wait::service);
        QTRY_VERIFY(Ui::find(m_window, "incorrectPassword"));
        QCOMPARE(Ui::text(m_window, "incorrectPassword"),
            QStringLiteral("Incorrect password! Please Re-enter"));
        QCOMPARE(Ui::text(m_window, "passwordSheetSsid"), QStringLiteral("Lab"));
        QCOMPARE(Ui::text(m_window, "passwordField"), QString());
        if (agent) {
            const QStringList before = profiles();
            Ui::tapAt(m_window, QPointF(60, 60));
            QTRY_VERIFY(!wifi()->passwordSheet());
            QCOMPARE(wifi()->connectingSsid(), std::optional<QString>(QStringLiteral("Lab")));
            QCOMPARE(profiles(), before);
            return;
        }
        QTRY_VERIFY(!wifi()->isConnecting());
        QCOMPARE(property(m_device, kDeviceIface, "State").toUInt(), 30u);
        if (!storedProfile) {
            QTRY_COMPARE(profiles().size(), 0);
            screenshot("re-entry");
        }
        QVERIFY(typePassword("rightpass"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
        QTRY_VERIFY(!profiles().contains(stale));
        QCOMPARE(profiles().size(), 1);
        QCOMPARE(stored(profiles().constFirst(), "802-11-wireless-security", "psk").toString(),
            QStringLiteral("rightpass"));
    }

    // Forgetting the connected network returns to the tabs at once and deletes every stored
    // profile of that network, so it does not come back at the next refresh.
    void forgetFromPanelDeletesEveryProfile()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", "Cafe", 40, 0);
        storeProfile("homeold", "Home", false);
        storeProfile("home", "Home", true);
        storeProfile("cafe", "Cafe", false);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
        screenshot("paired");
        QVERIFY(tap("forgetNetworkButton"));
        QTRY_VERIFY(Ui::find(m_window, "dialogTitle"));
        QCOMPARE(Ui::text(m_window, "dialogTitle"), QStringLiteral("Remove Home"));
        QCOMPARE(Ui::text(m_window, "dialogText"),
            QStringLiteral("Are you sure you want to forget Home"));
        QVERIFY(Ui::find(m_window, "forgetSpinner"));
        QVERIFY(!Ui::find(m_window, "disconnectButton")->property("canPress").toBool());
        screenshot("forget-confirm");

        QQuickItem *forget = Ui::find(m_window, "alertAction_Forget");
        QVERIFY(forget);
        QTest::qWait(300);
        Ui::tap(m_window, forget);
        // Before NetworkManager has answered.
        QVERIFY(!wifi()->isPaired());
        QVERIFY(!wifi()->isForgetting());
        QTRY_VERIFY(Ui::find(m_window, "wifiTabs"));
        QTRY_COMPARE(profiles().size(), 1);
        QVERIFY(tap("wifiTab_Saved"));
        QTRY_COMPARE(wifi()->savedNetworks(), QStringList { "Cafe" });
    }

    // A tap outside the confirmation deletes nothing and frees the saved rows again.
    void forgetDismissed()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        storeProfile("home", "Home", false);
        QVERIFY(openPage());
        QVERIFY(tap("wifiTab_Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "savedRow_Home"), Ui::Wait::shown);
        QVERIFY(tap("savedRow_Home"));
        QTRY_VERIFY(Ui::find(m_window, "dialogTitle"));
        QVERIFY(wifi()->isForgetting());
        QVERIFY(Ui::find(m_window, "savedRow_Home")
                    ->findChild<QQuickItem *>("rowSpinner")
                    ->isVisible());
        screenshot("saved-forget-confirm");
        Ui::tapAt(m_window, QPointF(60, 60));
        QTRY_VERIFY(!wifi()->isForgetting());
        QTRY_VERIFY(!Ui::find(m_window, "dialogTitle"));
        QCOMPARE(profiles().size(), 1);
        QCOMPARE(calls(profiles().constFirst(), "Delete"), 0);
        QVERIFY(!Ui::find(m_window, "savedRow_Home")
                     ->findChild<QQuickItem *>("rowSpinner")
                     ->isVisible());
    }

    // Disconnect shows busy until the device has no active connection, then the tabs return.
    void disconnectShowsBusy()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        storeProfile("home", "Home", true);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
        QVERIFY(tap("disconnectButton"));
        QVERIFY(wifi()->disconnecting());
        QVERIFY(Ui::find(m_window, "disconnectButton")->property("busy").toBool());
        QVERIFY(!Ui::find(m_window, "disconnectButton")->property("canPress").toBool());
        screenshot("disconnecting");
        QTRY_VERIFY_WITH_TIMEOUT(activeConnection() == QStringLiteral("/"), Ui::Wait::service);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "wifiTabs"), Ui::Wait::shown);
        QVERIFY(!wifi()->disconnecting());
        QVERIFY(!wifi()->isPaired());
    }

    // No paired panel while the connection has no IPv4 address; it comes with the address.
    void noAddressNoPanel()
    {
        QVERIFY(startNm());
        const QString ap = addAp("ap1", "Home", 80, kPsk);
        const QString profile = m_bus.addWiFiConnection(m_device, "home", "Home");
        setProperty(m_device, "org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint",
            QVariant::fromValue(QDBusObjectPath(ap)));
        // The template's active connection has no Ip4Config at all.
        const QString active = m_bus
                                   .callMock("AddActiveConnection",
                                       { QStringList { m_device }, profile, ap, "bare", 2u })
                                   .arguments()
                                   .value(0)
                                   .toString();
        QVERIFY(!active.isEmpty());
        QVERIFY(openPage());
        // The page has taken up the active connection (it had its chance to show a panel).
        QTRY_COMPARE(NmOperations::deviceActiveConnection(m_device), active);
        QVERIFY(postedWorkRan());
        QVERIFY(!wifi()->isPaired());
        QVERIFY(Ui::find(m_window, "wifiTabs"));
        m_bus.callMock("GiveAddress", { QVariant::fromValue(QDBusObjectPath(active)) });
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
    }

    // Beyond what the access point's flags allow: an enterprise network is explained instead
    // of asking for a password; a WPA3-only network gets key management SAE.
    void securityFromFlags()
    {
        QVERIFY(startNm());
        addAp("ap1", "Staff", 80, 0x200, 0);
        addAp("ap2", "Modern", 60, 0x400, 0);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Staff"), Ui::Wait::shown);
        QVERIFY(tap("availableRow_Staff"));
        QTRY_VERIFY(Ui::find(m_window, "pageSnackBar"));
        QVERIFY(Ui::text(m_window, "pageSnackBarText").contains("sign-in"));
        QVERIFY(!wifi()->passwordSheet());
        QVERIFY(!wifi()->isConnecting());
        screenshot("enterprise");

        QVERIFY(tap("availableRow_Modern"));
        QTRY_VERIFY(Ui::find(m_window, "wifiKeyboard"));
        QTest::qWait(300);
        QVERIFY(Ui::type(m_window, "modernpass"));
        QVERIFY(tap("passwordConnect"));
        QTRY_COMPARE(profiles().size(), 1);
        QCOMPARE(stored(profiles().constFirst(), "802-11-wireless-security", "key-mgmt").toString(),
            QStringLiteral("sae"));
    }

    // A name that is not UTF-8 is listed with replacement characters and joined by its own bytes.
    void nonUtf8Ssid()
    {
        QVERIFY(startNm());
        const QString ap = addAp("ap1", "x", 70, 0);
        const QByteArray raw("Caf\xe9-\xff");
        setProperty(ap, kApIface, "Ssid", raw);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(!wifi()->availableNetworks().isEmpty(), Ui::Wait::service);
        QCOMPARE(rowNames(), QStringList { QString::fromUtf8(raw) });
        wifi()->tapAvailable(0);
        QTRY_COMPARE(profiles().size(), 1);
        QCOMPARE(stored(profiles().constFirst(), "802-11-wireless", "ssid").toByteArray(), raw);
        // And the stored profile is listed, not refused.
        QTRY_COMPARE_WITH_TIMEOUT(
            wifi()->savedNetworks(), QStringList { QString::fromUtf8(raw) }, Ui::Wait::service);
    }

    // The list stays put under the user's finger while a password is typed.
    void listFrozenWhileSheetOpen()
    {
        QVERIFY(startNm());
        const QString a = addAp("ap1", "Alpha", 80, kPsk);
        addAp("ap2", "Beta", 50, kPsk);
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList { "Alpha", "Beta" }), Ui::Wait::service);
        QVERIFY(tap("availableRow_Beta"));
        QTRY_VERIFY(wifi()->passwordSheet());
        setProperty(a, kApIface, "Strength", QVariant::fromValue(uchar(10)));
        QTRY_COMPARE(NmOperations::accessPoint(a).strength, 10u);
        QVERIFY(postedWorkRan()); // the page gathers libnm's signals into one later call
        QCOMPARE(rowNames(), (QStringList { "Alpha", "Beta" }));
        Ui::tapAt(m_window, QPointF(60, 60));
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList { "Beta", "Alpha" }), Ui::Wait::service);
    }

    // Every failed join ends: the list is free again and the user reads why in plain words. An
    // access point gone before the tap is one of them: the join goes to NetworkManager without
    // it, which looks for the network and fails out of range.
    void failedJoin_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("goneFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("picture");
        // The new profile stays: NetworkManager tries it again by itself.
        const QString outOfRange = QStringLiteral("Could not join Cafe yet: the network is out "
                                                  "of range. It is saved, and the device will "
                                                  "keep trying to join it.");
        QTest::newRow("outOfRange") << "out-of-range" << false << outOfRange << "join-failed";
        QTest::newRow("noAddress")
            << "dhcp-failure" << false
            << "Could not join Cafe yet: no address from the network. It is saved, and the "
               "device will keep trying to join it."
            << "join-failed-no-address";
        QTest::newRow("goneBeforeTap") << "" << true << outOfRange << "refused-activation";
    }
    void failedJoin()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, goneFirst);
        QFETCH(QString, message);
        QFETCH(QString, picture);
        QVERIFY(startNm());
        const QString ap = addAp("ap1", "Cafe", 70, 0);
        if (!outcome.isEmpty())
            mock(root(), "SetJoinOutcome", { "Cafe", outcome });
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Cafe"), Ui::Wait::shown);
        QSignalSpy snacks(wifi(), &WifiWidget::snackBar);
        if (goneFirst) {
            // Gone before the tap reaches the page (libnm's signal of it not yet taken).
            m_bus.callMock("RemoveAccessPoint", { m_device, ap });
            wifi()->tapAvailable(0);
        } else {
            QVERIFY(tap("availableRow_Cafe"));
        }
        QVERIFY(wifi()->isConnecting());
        QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, Ui::Wait::service);
        QCOMPARE(snacks.constFirst().constFirst().toString(), message);
        QVERIFY(!wifi()->isConnecting());
        QVERIFY(!wifi()->isPaired());
        QTRY_COMPARE(Ui::text(m_window, "pageSnackBarText"), message);
        screenshot(picture);
    }

    // The right password for a new network whose router gives no address yet: the profile stays
    // (Saved lists it, nothing is deleted), the patient is told the device keeps trying, and it
    // joins by itself once the router answers. A refused key still takes its profile away.
    void keptThroughNoAddress()
    {
        QVERIFY(startNm({ { "Ward", "rightpass" } }));
        addAp("ap1", "Ward", 70, kPsk);
        mock(root(), "SetJoinOutcome", { "Ward", "dhcp-failure" });
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Ward"), Ui::Wait::shown);
        QVERIFY(tap("availableRow_Ward"));
        QVERIFY(typePassword("rightpass"));
        QTRY_COMPARE_WITH_TIMEOUT(Ui::text(m_window, "pageSnackBarText"),
            QStringLiteral("Could not join Ward yet: no address from the network. It is saved, "
                           "and the device will keep trying to join it."),
            5000);
        screenshot("join-kept-no-address");
        QVERIFY(!wifi()->isConnecting());
        // The router answers: NetworkManager's next try joins, without the patient.
        mock(root(), "SetJoinOutcome", { "Ward", "" });
        QTRY_VERIFY_WITH_TIMEOUT(wifi()->isPaired(), Ui::Wait::service);
        QCOMPARE(wifi()->pairedSsid(), QStringLiteral("Ward"));
        QCOMPARE(wifi()->savedNetworks(), QStringList { "Ward" });
    }

    // A network without IPv4 gets its panel, without the "Ip" row.
    void ipv6OnlyPanel()
    {
        QVERIFY(startNm());
        addAp("ap1", "Six", 70, 0);
        mock(root(), "SetJoinOutcome", { "Six", "ipv6-only" });
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Six"), Ui::Wait::shown);
        QVERIFY(tap("availableRow_Six"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
        QVERIFY(!wifi()->isConnecting());
        const QVariantList rows = wifi()->pairedRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("first").toString(), QStringLiteral("Signals"));
        QCOMPARE(rows.at(1).toMap().value("first").toString(), QStringLiteral("Security"));
    }

    // A name from the air is shown as typed, never as markup: in the list and on the sheet.
    void markupNamesArePlainText()
    {
        const QString name = QStringLiteral("A<b>B</b>C");
        QVERIFY(startNm());
        addAp("ap1", name, 70, kPsk);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_" + name), Ui::Wait::shown);
        QQuickItem *title = textItem(Ui::find(m_window, "availableRow_" + name), name);
        QVERIFY(title);
        QCOMPARE(title->property("implicitWidth").toReal(), plainWidth(title));
        QVERIFY(tap("availableRow_" + name));
        QTRY_VERIFY(Ui::find(m_window, "passwordCard"));
        QCOMPARE(Ui::text(m_window, "passwordSheetSsid"), name);
        QQuickItem *sheetTitle = Ui::find(m_window, "passwordSheetSsid");
        QCOMPARE(sheetTitle->property("implicitWidth").toReal(), plainWidth(sheetTitle));
    }

    // A name of the 32 bytes 802.11 allows (31 characters: "é" takes two) is shown whole: in its
    // row, as the password sheet's title, and in the message of a join that fails.
    void longNameShownWhole()
    {
        const QString name = QStringLiteral("Tavra Clinic Caf\u00e9 Guest Wing 02");
        QCOMPARE(name.toUtf8().size(), 32);
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", name, 60, kPsk);
        mock(root(), "SetJoinOutcome", { name, "dhcp-failure" });
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_" + name), Ui::Wait::shown);
        screenshot("long-name-row");
        QVERIFY(tap("availableRow_" + name));
        QTRY_VERIFY(Ui::find(m_window, "passwordCard"));
        QCOMPARE(Ui::text(m_window, "passwordSheetSsid"), name);
        screenshot("long-name-sheet");
        QVERIFY(typePassword("guestwing"));
        QTRY_COMPARE_WITH_TIMEOUT(Ui::text(m_window, "pageSnackBarText"),
            "Could not join " + name
                + " yet: no address from the network. It is saved, and the device will keep "
                  "trying to join it.",
            5000);
        screenshot("long-name-failed");
    }

    // The connected panel shows a name of the 32 bytes 802.11 allows whole, also one long word:
    // "Guest Wing 01" and "02" must not look the same.
    void longNameInPanel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << QStringLiteral("Tavra Clinic Caf\u00e9 Guest Wing 01");
        QTest::newRow("oneWord") << QStringLiteral("TavraClinicGuestWingNorthSide012");
    }
    void longNameInPanel()
    {
        QFETCH(QString, name);
        QCOMPARE(name.toUtf8().size(), 32);
        QVERIFY(startNm());
        addAp("ap1", name, 60, 0);
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_" + name), Ui::Wait::shown);
        QVERIFY(tap("availableRow_" + name));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
        QQuickItem *ssid = Ui::find(m_window, "pairedSsid");
        QVERIFY(ssid);
        QCOMPARE(Ui::text(m_window, "pairedSsid"), name);
        QVERIFY(!ssid->property("truncated").toBool());
        QVERIFY(ssid->property("contentWidth").toReal() <= ssid->width() + 0.5);
        QVERIFY(ssid->property("contentHeight").toReal() <= ssid->height() + 0.5);
        screenshot("long-name-paired-" + QString::fromLatin1(QTest::currentDataTag()));
    }

    // A network that does not show its name is joined by name: its name, its security and (for a
    // secured one) its password, typed by touch; the profile is marked hidden so NetworkManager
    // probes for it, and a wrong password first gets the re-entry sheet as any join does.
    void joinByName_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("wrongFirst");
        QTest::addColumn<QString>("keyMgmt");
        QTest::newRow("wpa2") << "attic" << kPsk << "securityWpa2" << true << "wpa-psk";
        QTest::newRow("wpa3") << "loft" << kSae << "securityWpa3" << false << "sae";
        QTest::newRow("open") << "shed" << 0u << "securityOpen" << false << QString();
    }
    void joinByName()
    {
        QFETCH(QString, ssid);
        QFETCH(uint, rsn);
        QFETCH(QString, choice);
        QFETCH(bool, wrongFirst);
        QFETCH(QString, keyMgmt);
        QJsonObject passwords;
        if (rsn)
            passwords.insert(ssid, QStringLiteral("rightpass"));
        QVERIFY(startNm(passwords));
        m_bus.callMock("AddHiddenAccessPoint",
            { m_device, "aph", ssid, "00:11:22:33:44:99", QVariant::fromValue(uchar(70)), rsn });
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_hidden"), Ui::Wait::shown);
        QVERIFY(tap("joinByName"));
        QTRY_VERIFY(Ui::find(m_window, "networkNameField"));
        QTRY_VERIFY(Ui::find(m_window, "wifiKeyboard"));
        QTest::qWait(300);
        QVERIFY(Ui::type(m_window, ssid));
        QVERIFY(tap(choice));
        QCOMPARE(bool(Ui::find(m_window, "passwordField")), rsn != 0);
        if (rsn) {
            QVERIFY(tap("passwordField"));
            QVERIFY(Ui::type(m_window, wrongFirst ? "wrongpass" : "rightpass"));
        }
        screenshot("join-by-name-" + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(tap("passwordConnect"));
        if (wrongFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "incorrectPassword"), Ui::Wait::shown);
            QCOMPARE(Ui::text(m_window, "passwordSheetSsid"), ssid);
            QVERIFY(typePassword("rightpass"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(wifi()->isPaired(), Ui::Wait::service);
        QCOMPARE(wifi()->pairedSsid(), ssid);
        const QStringList profiles = NmOperations::wifiProfilesWithSsid(ssid);
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(stored(profiles.constFirst(), "802-11-wireless", "hidden").toBool(), true);
        if (keyMgmt.isEmpty())
            QVERIFY(!storedGroups(profiles.constFirst()).contains("802-11-wireless-security"));
        else
            QCOMPARE(
                stored(profiles.constFirst(), "802-11-wireless-security", "key-mgmt").toString(),
                keyMgmt);
    }

    // A scan request NetworkManager refuses (the device not ready yet) does not stall scanning:
    // the next refresh asks again.
    void refusedScanAsksAgain()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        const QString wireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
        QVERIFY(m_bus.setNmProperty(m_device, wireless, "LastScan", qint64(1000)));
        mock(root(), "SetDeviceState", { QVariant::fromValue(QDBusObjectPath(m_device)), 20u, 0u });
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(calls(m_device, "RequestScan"), 1, Ui::Wait::service);
        mock(root(), "SetDeviceState", { QVariant::fromValue(QDBusObjectPath(m_device)), 30u, 0u });
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Home"), Ui::Wait::shown);
        QCOMPARE(calls(m_device, "RequestScan"), 2);
    }

    // The Wi-Fi device appearing after the page opened, and NetworkManager restarting with new
    // object paths: the page takes the device up without being reopened.
    void deviceLateAndRestart()
    {
        QJsonObject parameters { { QStringLiteral("scan_jitter"), 0 } };
        QVERIFY(m_bus.startNetworkManager(parameters));
        QVERIFY(openPage());
        QTRY_VERIFY(Ui::find(m_window, "wirelessUnavailable"));
        m_device = m_bus.addWiFiDevice(QStringLiteral("wlan0"));
        addAp("ap1", "Early", 80, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Early"), Ui::Wait::shown);
        QTRY_VERIFY(!Ui::find(m_window, "wirelessUnavailable"));

        m_bus.stopService(QStringLiteral("nm"));
        QVERIFY(m_bus.startNetworkManager(parameters));
        m_device = m_bus.addWiFiDevice(QStringLiteral("wlan7"));
        addAp("ap7", "Later", 70, 0);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "availableRow_Later"), Ui::Wait::shown);
        QVERIFY(!Ui::find(m_window, "availableRow_Early"));
        QVERIFY(tap("availableRow_Later"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "pairedPanel"), Ui::Wait::shown);
    }

    // A profile NetworkManager will not delete (read-only storage): the user is told and the
    // network is listed again.
    void refusedForget()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        const QString profile = storeProfile("home", "Home", false);
        mock(root(), "SetReadOnly", { QVariant::fromValue(QDBusObjectPath(profile)) });
        QVERIFY(openPage());
        QVERIFY(tap("wifiTab_Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "savedRow_Home"), Ui::Wait::shown);
        QSignalSpy snacks(wifi(), &WifiWidget::snackBar);
        QVERIFY(tap("savedRow_Home"));
        QTRY_VERIFY(Ui::find(m_window, "alertAction_Forget"));
        QVERIFY(tap("alertAction_Forget"));
        QTRY_COMPARE_WITH_TIMEOUT(snacks.size(), 1, Ui::Wait::service);
        QCOMPARE(
            snacks.constFirst().constFirst().toString(), QStringLiteral("Could not forget Home"));
        QTRY_COMPARE_WITH_TIMEOUT(
            wifi()->savedNetworks(), QStringList { "Home" }, Ui::Wait::service);
        QVERIFY(profiles().contains(profile));
    }

    // Autoconnect takes up another network while Disconnect is under way: the button does not
    // stay busy, and the panel follows the new network.
    void autoconnectDuringDisconnect()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", "Cafe", 60, 0);
        storeProfile("home", "Home", true);
        const QString cafe = m_bus.addWiFiConnection(m_device, "cafe", "Cafe", QString());
        QVERIFY(openPage());
        QTRY_VERIFY_WITH_TIMEOUT(
            Ui::text(m_window, "pairedSsid") == QStringLiteral("Home"), Ui::Wait::service);
        mock(root(), "SetAutoconnect", { QVariant::fromValue(QDBusObjectPath(cafe)) });
        QVERIFY(tap("disconnectButton"));
        QVERIFY(wifi()->disconnecting());
        QTRY_VERIFY_WITH_TIMEOUT(!wifi()->disconnecting(), Ui::Wait::service);
        QTRY_COMPARE_WITH_TIMEOUT(
            Ui::text(m_window, "pairedSsid"), QStringLiteral("Cafe"), Ui::Wait::service);
    }

    // A scan that reorders the networks between press and release: the tap joins the network
    // that was pressed, and the new order shows once the finger is lifted.
    void reorderUnderPress()
    {
        QVERIFY(startNm());
        addAp("ap1", "Alpha", 80, 0);
        const QString beta = addAp("ap2", "Beta", 50, 0);
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList { "Alpha", "Beta" }), Ui::Wait::service);
        QTest::qWait(250); // the list's fade-in
        QQuickItem *row = Ui::find(m_window, "availableRow_Beta");
        QVERIFY(row);
        const QPoint at = row->mapToScene(QPointF(row->width() / 2, 40)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        setProperty(beta, kApIface, "Strength", QVariant::fromValue(uchar(95)));
        QTRY_COMPARE(NmOperations::accessPoint(beta).strength, 95u);
        QVERIFY(postedWorkRan());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        QCOMPARE(wifi()->connectingSsid(), std::optional<QString>(QStringLiteral("Beta")));
        QTRY_COMPARE(rowNames(), (QStringList { "Beta", "Alpha" }));
    }

    // The Saved list is keyed too: a profile that goes while a finger is on another row moves the
    // rows in place, and the release opens the confirmation of the row pressed.
    void savedReorderUnderPress()
    {
        QVERIFY(startNm());
        addAp("ap1", "Home", 80, kPsk);
        addAp("ap2", "Cafe", 60, kPsk);
        const QString home = m_bus.addWiFiConnection(m_device, "home", "Home");
        m_bus.addWiFiConnection(m_device, "cafe", "Cafe");
        QVERIFY(openPage());
        QVERIFY(tap("wifiTab_Saved"));
        QTRY_VERIFY_WITH_TIMEOUT(Ui::find(m_window, "savedRow_Cafe"), Ui::Wait::shown);
        QTest::qWait(250); // the list's fade-in
        QQuickItem *row = Ui::find(m_window, "savedRow_Cafe");
        const QPoint at = row->mapToScene(QPointF(row->width() / 2, 40)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        call(home, QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
            QStringLiteral("Delete"), {});
        QTRY_VERIFY(!NmOperations::connections().contains(home));
        QTRY_COMPARE(wifi()->savedNetworks(), QStringList { "Cafe" });
        QVERIFY(postedWorkRan());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        QCOMPARE(wifi()->forgettingSsid(), std::optional<QString>(QStringLiteral("Cafe")));
    }

    // Sixty networks whose strengths drift at every scan: the list keeps its scroll position
    // through ten scans.
    void scrollSurvivesScans()
    {
        QVERIFY(startNm());
        for (int i = 0; i < 60; ++i)
            addAp(QStringLiteral("ap%1").arg(i), QStringLiteral("Net %1").arg(i), uchar(90 - i), 0);
        mock(root(), "SetScanTiming", { 0u, 3 });
        // Every request scans at once (NetworkManager would space them 1.5 s apart).
        mock(root(), "SetScanLimits", { 0u, 0u });
        QVERIFY(openPage());
        QTRY_COMPARE_WITH_TIMEOUT(wifi()->availableNetworks().size(), 60, Ui::Wait::service);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = Ui::find(m_window, "availableList")) != nullptr);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 30), Q_ARG(int, 1));
        const qreal contentY = list->property("contentY").toReal();
        QVERIFY(contentY > 1000);
        QSignalSpy changes(wifi(), &WifiWidget::availableChanged);
        const int scans = calls(m_device, "RequestScan");
        for (int i = 1; i <= 10; ++i) {
            wifi()->refresh();
            QTRY_COMPARE_WITH_TIMEOUT(calls(m_device, "RequestScan"), scans + i, Ui::Wait::service);
        }
        // Requests that came within a scan's spacing wait for one more scan: it has run.
        QTRY_VERIFY_WITH_TIMEOUT(
            !mock(root(), "ScanPending", {}).arguments().value(0).toBool(), Ui::Wait::service);
        // The last scan's strengths (set before its "LastScan") are in libnm's copy and read.
        const qint64 last = property(m_device, kWirelessIface, "LastScan").toLongLong();
        QTRY_COMPARE(NmOperations::lastScan(m_device), last);
        QVERIFY(postedWorkRan());
        QVERIFY2(changes.size() > 0, "the scans changed nothing");
        QCOMPARE(list->property("contentY").toReal(), contentY);
    }

private:
    PrivateBus m_bus;
    QString m_device;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

int main(int argc, char *argv[])
{
    // The password sheet's keyboard is Qt's on-screen keyboard, as in the shell.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
    QGuiApplication app(argc, argv);
    TestWifiUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wifi_ui.moc"
