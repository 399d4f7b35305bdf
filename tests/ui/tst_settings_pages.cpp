/*
 * Drives the scale, biosensor, power and about pages in one window against a private bus that
 * carries a device simulator and a mock logind. A test typically opens a page, sends the simulator
 * text commands, waits for the view to follow, taps, and then compares what is on screen with what
 * the service recorded. The window, engine, bus and simulator are shared by all tests and keep
 * their state between them. Tests therefore set the device values they need, compare call counts
 * with an earlier reading, and end held calls before the next test starts.
 */
#include "../bus/devicesbus.h"
#include "aboutwidget.h"
#include "comtavraconnectivitymanager.h"
#include "deviceconfig.h"
#include "deviceswidget.h"
#include "diagnostics.h"
#include "knobguard.h"
#include "login1client.h"
#include "powerwidget.h"
#include "snackbarqueue.h"

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "qmlplugins.h"
#include "uidriver.h"

namespace {

// The settings popup's frame on a window of the device's size; `frame.pageKey` opens a page,
// `open` false closes it (the page is destroyed, as when the popup closes).
const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Shell
ApplicationWindow {
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property string pageKey: "settings"
    property bool open: true
    RootSnackBar { parent: window.overlay }
    Rectangle {
        x: 448; y: 0; width: 384; height: 800; color: "#FF474747"; radius: 20
        Loader {
            anchors.fill: parent
            active: open
            sourceComponent: SettingsWidget { pageKey: window.pageKey; screenHeight: 800 }
        }
    }
    id: window
}
)";

// The mock's control interface. It sits on the same object path as the login manager, so the
// helpers below differ from a real logind call only in the interface they name.
const QString logindMock = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

// The devices, power and about pages as the user sees them: real views offscreen, the simulator
// and dbusmock's logind on a private bus.
class TestSettingsPages : public QObject
{
    Q_OBJECT

    QQuickItem *shownIn(const QString &parent, const QString &name) const
    {
        // Searches in two steps because names such as `rowSpinner` occur once per row: the row is
        // found first, then the item inside it.
        return Ui::find(Ui::find(m_window, parent), name);
    }

    // A row of the devices page, tapped once the page's views have stopped cross-fading: during
    // the fade the view on its way out still lies over the list.
    void tapRow(const QString &name)
    {
        QVERIFY(Ui::settled(m_window));
        QVERIFY(Ui::tap(m_window, name));
    }

    // Waits for animations to end before the picture is taken, then has the window judged and
    // reports the finding as the failure text. The name "scale-list" is saved as
    // screenshots/pages-scale-list.png.
    void screenshot(const QString &name) const
    {
        QVERIFY(Ui::settled(m_window));
        Ui::grab(m_window, QStringLiteral("screenshots/pages-%1.png").arg(name));
        QString found;
        QVERIFY2(Ui::judged(m_window, &found), qPrintable(found));
    }

    // Closing first makes the Loader drop its page and build a new one, even when the same key is
    // opened twice in a row. The key is changed while the Loader is inactive, so the old page
    // never switches to it.
    void openPage(const QString &key)
    {
        m_window->setProperty("open", false);
        m_window->setProperty("pageKey", key);
        m_window->setProperty("open", true);
    }

    void closePage() { m_window->setProperty("open", false); }

    // The visible items under `from` whose text is exactly `text`.
    static QList<QQuickItem *> textsShowing(QQuickItem *from, const QString &text)
    {
        QList<QQuickItem *> found;
        // A hidden item ends the search for its whole subtree, because its children are not on
        // screen either. A null start gives an empty list, so callers can pass the result of a
        // lookup that may still fail.
        if (!from || !from->isVisible())
            return found;
        // The `textFormat` property singles out items that draw text. Without it, a control that
        // merely carries the same words in a `text` property would be counted beside the label
        // inside it.
        if (from->property("text").toString() == text && from->property("textFormat").isValid())
            found.append(from);
        for (QQuickItem *child : from->childItems())
            found += textsShowing(child, text);
        return found;
    }

    // Looks the page up on every call, because openPage() builds a new one and a stored pointer
    // would go stale. Null means the page is not there yet, which waitCloudReady() tests before it
    // asks for the state.
    AboutWidget *about() const
    {
        QQuickItem *page = Ui::find(m_window, QStringLiteral("aboutPage"));
        return page ? qobject_cast<AboutWidget *>(page->property("widget").value<QObject *>())
                    : nullptr;
    }

    // Two waits, since the widget's state and the row that displays it are separate things: the
    // first ends when the widget reports ready, the second when the row has dropped its spinner
    // and can be judged or tapped.
    void waitCloudReady()
    {
        QTRY_VERIFY_WITH_TIMEOUT(about() && about()->cloudReady(), Ui::Wait::service);
        QTRY_VERIFY(
            !shownIn(QStringLiteral("aboutRow_ZelmoraCloud"), QStringLiteral("rowSpinner")));
    }

    // The simulator answers "ok N", and mid(3) cuts off the "ok ", so "ok 1" gives 1. An answer
    // without a number gives 0. The count runs on from test to test, so a later test must take a
    // reading first and compare with that.
    int calls(const QString &member) const
    {
        return m_bus.devsim(QStringLiteral("calls ") + member).mid(3).toInt();
    }

    // The value the paired view's status list shows beside `title`.
    QString pairedValue(const QString &title) const
    {
        // A list's rows are its content item's visual children, not its QObject children.
        QList<QQuickItem *> items { Ui::find(m_window, QStringLiteral("pairedStatusList")) };
        // Walks the visual tree level by level, using the list as a queue. When the status list is
        // not found, the queue starts with a single null, which is skipped, and the marker text is
        // returned.
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (!item)
                continue;
            if (item->isVisible() && item->property("title").toString() == title)
                return item->property("trailingText").toString();
            items += item->childItems();
        }
        // Names the missing row in the result, so a failed comparison prints for example "<no
        // Status row>" instead of an empty value.
        return QStringLiteral("<no %1 row>").arg(title);
    }

    // The marker keeps a missing item apart from one that shows an empty text. Passing the same
    // name twice also works, as for the heading, because the search includes the item it starts
    // from.
    QString textIn(const QString &parent, const QString &name) const
    {
        QQuickItem *item = shownIn(parent, name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

    // logind's calls of `method`: (timestamp in s, first argument).
    QList<std::pair<double, bool>> logindCalls(const QString &method) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), logindMock,
            QStringLiteral("GetMethodCalls"));
        call << method;
        const QDBusMessage reply = m_bus.bus.connection().call(call);
        QList<std::pair<double, bool>> result;
        const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
        // The reply is an array of structures, each holding a time stamp and an array of variants.
        // It has to be read in exactly that order, with every begin matched by its end, or the
        // next entry is read from the wrong position.
        arg.beginArray();
        while (!arg.atEnd()) {
            quint64 stamp = 0;
            QVariantList args;
            arg.beginStructure();
            arg >> stamp;
            arg.beginArray();
            while (!arg.atEnd()) {
                // Each argument arrives wrapped in a D-Bus variant and is unwrapped here, so that
                // the plain boolean can be read below.
                QDBusVariant v;
                arg >> v;
                args.append(v.variant());
            }
            arg.endArray();
            arg.endStructure();
            // The flag is true only for a call with exactly one argument that is true. A call
            // without arguments gives false, since value(0) is then an invalid QVariant, and so
            // does a call with an extra argument.
            result.append({ double(stamp), args.value(0).toBool() && args.size() == 1 });
        }
        arg.endArray();
        return result;
    }

    // Sends a command to the mock itself, such as clearing its call log or replacing a method. The
    // reply is handed back unchecked, so a caller that depends on success has to look at its type.
    QDBusMessage logind(const QString &method, const QVariantList &args = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), logindMock, method);
        call.setArguments(args);
        return m_bus.bus.connection().call(call);
    }

private slots:
    void initTestCase()
    {
        // This device's configuration: the test key for the cloud link, the design's passcode.
        QVERIFY(m_config.isValid());
        const QString ini = m_config.filePath(QStringLiteral("tavra-shell.conf"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // FIXTURES_DIR is a string literal macro, joined to its neighbours at compile time. The
        // file is closed before reload() so that the text has left the write buffer when it is
        // read.
        file.write("[about]\npublicKeyFile=" FIXTURES_DIR "/public.pem\n");
        file.close();
        qputenv("TAVRA_SHELL_CONFIG", ini.toLocal8Bit());
        DeviceConfig::reload();

        // The bus, logind and the simulator come up before the QML is loaded, because the harness
        // starts with `open` true and so builds a settings widget during loadData().
        QVERIFY(m_bus.start());
        QVERIFY(m_bus.bus.startLogind());
        QVERIFY(m_bus.startDevsim());
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.loadData(harness);
        // loadData() returns nothing, and a QML error shows only as an empty list of root objects.
        // Without this check, first() would be called on that empty list.
        QCOMPARE(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Takes one scale through the whole cycle: placeholder, list, pairing, paired view, unpairing
    // and back to the list. Held calls freeze the two steps in between, so their spinners can be
    // checked and photographed.
    void devicesPage()
    {
        openPage(QStringLiteral("scale"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("devicesPlaceholder")));
        QCOMPARE(textIn(QStringLiteral("settingsHeading"), QStringLiteral("settingsHeading")),
            QStringLiteral("Scale"));
        screenshot(QStringLiteral("scale-placeholder"));

        m_bus.devsim(QStringLiteral("scale-health 4"));
        m_bus.devsim(QStringLiteral("scales 3"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("deviceRow2")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("devicesPlaceholder")));
        QVERIFY(!shownIn(QStringLiteral("deviceRow0"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("scale-list"));

        // The service reorders its list between press and release: the rows hold still under
        // the finger, the pressed device is paired, and the new order comes after the release
        // with the spinner on the pressed device's row.
        m_bus.devsim(QStringLiteral("hold PairScale"));
        // The device in row 0 of the normal order. With three devices, reversing the list moves
        // index 0 to index 2, which is why the same address is looked for in deviceRow2 after the
        // release.
        const QString pressed = QStringLiteral("C4:7C:8D:6A:10:01");
        QCOMPARE(Ui::find(m_window, QStringLiteral("deviceRow0"))->property("address").toString(),
            pressed);
        QVERIFY(Ui::settled(m_window));
        // The item is kept from before the press, so that after the reorder the test can tell that
        // this very row is still at the same point under the finger.
        QQuickItem *row = Ui::find(m_window, QStringLiteral("deviceRow0"));
        const QPoint point = Ui::centreOf(row).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, point);
        m_bus.devsim(QStringLiteral("order reversed"));
        // Waits until the new order has arrived on the client side. Otherwise the unchanged row
        // below could simply mean that the news was still on its way.
        QVERIFY(DevicesBus::caughtUp(ComTavraConnectivityManager::instance()));
        QVERIFY(Ui::settled(m_window));
        QCOMPARE(Ui::find(m_window, QStringLiteral("deviceRow0"))->property("address").toString(),
            pressed);
        QCOMPARE(Ui::centreOf(row).toPoint(), point);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, point);
        QTRY_COMPARE(
            Ui::find(m_window, QStringLiteral("deviceRow2"))->property("address").toString(),
            pressed);
        // An absolute count works only here: Qt Test runs the slots in the order they are
        // declared, and no earlier one pairs a scale.
        QTRY_COMPARE(calls(QStringLiteral("PairScale")), 1);
        QCOMPARE(
            m_bus.devsim(QStringLiteral("last-call PairScale")), QStringLiteral("ok ") + pressed);
        QTRY_VERIFY(shownIn(QStringLiteral("deviceRow2"), QStringLiteral("rowSpinner")));
        QVERIFY(!shownIn(QStringLiteral("deviceRow0"), QStringLiteral("rowSpinner")));
        m_bus.devsim(QStringLiteral("order normal"));
        QTRY_COMPARE(
            Ui::find(m_window, QStringLiteral("deviceRow0"))->property("address").toString(),
            pressed);
        // The spinner belongs to the address and not to the row number: it went to row 2 with the
        // reversed list and is back in row 0 with the normal one.
        QVERIFY(shownIn(QStringLiteral("deviceRow0"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("scale-connecting"));
        // While one pairing is pending, a tap on another row must not start a second. The call
        // count stays at 1 and row 1 gets no spinner.
        tapRow(QStringLiteral("deviceRow1"));
        m_bus.devsim(QStringLiteral("publish"));
        QCOMPARE(calls(QStringLiteral("PairScale")), 1);
        QVERIFY(!shownIn(QStringLiteral("deviceRow1"), QStringLiteral("rowSpinner")));

        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("_pairedDevice")));
        // Both views exist for a while during the cross-fade, so the arrival of the paired view
        // does not yet mean that the list is gone. Both are awaited before the picture.
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("_availableDeviceList")));
        QCOMPARE(textIn(QStringLiteral("_pairedDevice"), QStringLiteral("pairedTitle")),
            QStringLiteral("DodU Scale"));
        screenshot(QStringLiteral("scale-paired"));

        // Holding the call keeps the button's spinner up until `release`; with an immediate answer
        // it could be gone before the check.
        m_bus.devsim(QStringLiteral("hold UnpairScale"));
        QVERIFY(Ui::tap(m_window, QStringLiteral("disconnectButton")));
        QTRY_VERIFY(shownIn(QStringLiteral("disconnectButton"), QStringLiteral("buttonSpinner")));
        screenshot(QStringLiteral("scale-unpairing"));
        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY_WITH_TIMEOUT(
            Ui::find(m_window, QStringLiteral("deviceRow0")), Ui::Wait::service);
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("_pairedDevice")));
        closePage();
    }

    void pairingFailedSnackBar()
    {
        openPage(QStringLiteral("biosensor"));
        m_bus.devsim(QStringLiteral("biosensor-health 6"));
        m_bus.devsim(QStringLiteral("biosensors 2"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("deviceRow1")));
        // The service's own error (a long name and message) goes to the diagnostic line; the
        // user reads plain words.
        const QString error
            = QStringLiteral("com.Tavra.Connectivity.Error.PairingRejectedByPeripheral");
        const QString why = QStringLiteral("The watch is already bonded to another hub; reset it");
        m_bus.devsim(QStringLiteral("refuse PairBiosensor %1 %2").arg(error, why));
        // Created just before the tap, so lines printed by earlier steps cannot satisfy the search
        // below.
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        tapRow(QStringLiteral("deviceRow1"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("pageSnackBar")));
        QCOMPARE(textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Pairing did not complete"));
        // Other diagnostics may be printed in between, so any one line will do. It must end with
        // the error name and message in full, which also shows that neither was shortened.
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [&](const QList<QVariant> &line) {
            return line.at(0).toString().endsWith(QStringLiteral("failed: %1: %2").arg(error, why));
        }));
        QTRY_VERIFY(!shownIn(QStringLiteral("deviceRow1"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("biosensor-pairing-failed"));
        // The list works again.
        m_bus.devsim(QStringLiteral("accept PairBiosensor"));
        tapRow(QStringLiteral("deviceRow0"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("_pairedDevice")));
        QCOMPARE(textIn(QStringLiteral("_pairedDevice"), QStringLiteral("pairedTitle")),
            QStringLiteral("BioSensor"));
        // The simulator's pairing ends in "connected" a moment later: the next test must not
        // get that late value in the middle of its own steps.
        QTRY_COMPARE(pairedValue(QStringLiteral("Status")), QStringLiteral("Connected"));
        closePage();
    }

    // This bar is a child of the window's overlay and lies outside the Loader, so its queue lives
    // on when closePage() destroys the settings. The result is null when the bar is not found.
    SnackBarQueue *rootSnackBar() const
    {
        QQuickItem *bar = Ui::find(m_window, QStringLiteral("rootSnackBar"));
        return bar ? qobject_cast<SnackBarQueue *>(bar->property("queue").value<QObject *>())
                   : nullptr;
    }

    // Tapping row 1 sends row 1's address, on both pages.
    void tapSendsTheRowsAddress_data()
    {
        // `command` fills the page's list, `member` is the bus call that the tap must cause, and
        // `address` is the device expected in row 1, which is the second in the list.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("address");
        QTest::newRow("scale") << "scale"
                               << "scales 2"
                               << "PairScale"
                               << "C4:7C:8D:6A:10:02";
        QTest::newRow("biosensor") << "biosensor"
                                   << "biosensors 2"
                                   << "PairBiosensor"
                                   << "E8:1A:22:0B:77:03";
    }
    void tapSendsTheRowsAddress()
    {
        QFETCH(QString, page);
        QFETCH(QString, command);
        QFETCH(QString, member);
        QFETCH(QString, address);
        openPage(page);
        // Both health values are set whichever page is tested, so the steps stay the same for each
        // data row and do not depend on how an earlier test left the other device.
        m_bus.devsim(QStringLiteral("scale-health 4"));
        m_bus.devsim(QStringLiteral("biosensor-health 6"));
        m_bus.devsim(command);
        // The health values have reached the page before it is judged: a late one would swap the
        // list for the paired view under the tap.
        QVERIFY(DevicesBus::caughtUp(ComTavraConnectivityManager::instance()));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("deviceRow1")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("_pairedDevice")));
        m_bus.devsim(QStringLiteral("hold ") + member);
        const int before = calls(member);
        tapRow(QStringLiteral("deviceRow1"));
        QTRY_COMPARE(calls(member), before + 1);
        QCOMPARE(
            m_bus.devsim(QStringLiteral("last-call ") + member), QStringLiteral("ok ") + address);
        // A held call must not carry over into the next test. `release` would let the pairing go
        // through, as devicesPage() shows, and the next test needs the list and not the paired
        // view.
        m_bus.devsim(QStringLiteral("drop"));
        closePage();
    }

    // A press that slides sideways off its row before it lifts pairs nothing; one that lifts
    // on the row does. While the device being paired is out of the list, a spinner row says
    // the page is busy.
    void releaseOffTheRowCancels()
    {
        openPage(QStringLiteral("scale"));
        m_bus.devsim(QStringLiteral("scale-health 4"));
        m_bus.devsim(QStringLiteral("scales 2"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("deviceRow1")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("_pairedDevice")));
        m_bus.devsim(QStringLiteral("hold PairScale"));
        const int before = calls(QStringLiteral("PairScale"));
        QVERIFY(Ui::settled(m_window));
        QQuickItem *row = Ui::find(m_window, QStringLiteral("deviceRow1"));
        const QPoint middle = Ui::centreOf(row).toPoint();
        // A point 30 pixels left of the row's edge and at half its height, so the finger moves
        // purely sideways and leaves the row without crossing another one.
        const QPoint beside = row->mapToScene(QPointF(-30, row->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, middle);
        // Each point is worked out from the starting point, so rounding does not add up. For an
        // offset of -200 the moves go to -50, -100, -150 and -200, as a finger would, instead of
        // one jump.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(m_window, middle + (beside - middle) * step / 4);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, beside);
        // There is no event to wait for when nothing should happen, so a fixed time is given in
        // which a wrong call would show up in the count.
        QTest::qWait(300);
        QCOMPARE(calls(QStringLiteral("PairScale")), before);
        QVERIFY(!Ui::find(m_window, QStringLiteral("pairingUnlistedRow")));

        // A press that moves a little but lifts on the row pairs.
        QTest::mousePress(m_window, Qt::LeftButton, {}, middle);
        QTest::mouseMove(m_window, middle + QPoint(6, 0));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, middle + QPoint(6, 0));
        QTRY_COMPARE(calls(QStringLiteral("PairScale")), before + 1);
        QVERIFY(!Ui::find(m_window, QStringLiteral("pairingUnlistedRow")));
        // The device stops advertising: its row goes, the busy row shows.
        m_bus.devsim(QStringLiteral("scales 1"));
        // Only row 0 is left in the list, while the call for the other device is still held. The
        // page has no row to put the spinner on, so the separate busy row has to appear.
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("deviceRow1")));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("pairingUnlistedRow")));
        QVERIFY(shownIn(QStringLiteral("pairingUnlistedRow"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("scale-pairing-unlisted"));
        m_bus.devsim(QStringLiteral("drop"));
        closePage();
    }

    // A name from the air is shown as it was announced: as typed, never as markup, and whole,
    // a long one wrapping in a taller row.
    void deviceNameShownAsAnnounced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shot");
        // Read as markup, this name would lose its tags and turn `&amp;` into a single character.
        // An exact match with the text shown therefore proves that it is treated as plain text.
        QTest::newRow("markup") << QStringLiteral("<b>Bold</b> &amp; <i>italic</i> <u>scale</u>")
                                << QStringLiteral("scale-markup-name");
        QTest::newRow("long") << QStringLiteral("Tavra Bio-Impedance Scale (Living Room, Upstairs)")
                              << QStringLiteral("scale-long-name");
    }
    void deviceNameShownAsAnnounced()
    {
        QFETCH(QString, name);
        QFETCH(QString, shot);
        // Renamed before the page opens, so the list is built with this name. The same command
        // without a name at the end keeps it from carrying over to later tests.
        m_bus.devsim(QStringLiteral("rename C4:7C:8D:6A:10:01 ") + name);
        openPage(QStringLiteral("scale"));
        m_bus.devsim(QStringLiteral("scale-health 4"));
        m_bus.devsim(QStringLiteral("scales 2"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("deviceRow0")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("_pairedDevice")));
        QCOMPARE(
            Ui::find(m_window, QStringLiteral("deviceRow0"))->property("name").toString(), name);
        const QList<QQuickItem *> texts
            = textsShowing(Ui::find(m_window, QStringLiteral("deviceRow0")), name);
        // Exactly one text item may hold the whole name: 0 would mean that it was changed or split
        // up, 2 that it is shown twice.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0)->property("textFormat").toInt(), int(Qt::PlainText));
        screenshot(shot);
        m_bus.devsim(QStringLiteral("rename C4:7C:8D:6A:10:01"));
        closePage();
    }

    // "Reboot", then "Shutdown", then the settings closed: the announcements stay on the
    // shell-wide snack bar, one after the other, and logind gets Reboot(true) and PowerOff(true),
    // each after the announced 5 s, in the order tapped.
    void powerCallsLogindLater()
    {
        // Empties the mock's log, so the counts of 0 and 1 below concern this test alone.
        logind(QStringLiteral("ClearCalls"));
        Login1Client *client = Login1Client::instance();
        QSignalSpy called(client, &Login1Client::called);
        openPage(QStringLiteral("power"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("powerRow_Reboot")));
        QVERIFY(Ui::tap(m_window, QStringLiteral("powerRow_Reboot")));
        SnackBarQueue *queue = rootSnackBar();
        QVERIFY(queue);
        // Checked without waiting, because the announcement must be on the bar as soon as the tap
        // has been handled.
        QVERIFY(queue->shown());
        QCOMPARE(queue->text(), QStringLiteral("Rebooting in 5 seconds"));
        QCOMPARE(client->pendingDelays(), QList<int> { 5000 });
        screenshot(QStringLiteral("power-snackbar"));
        QVERIFY(Ui::tap(m_window, QStringLiteral("powerRow_Shutdown")));
        // Two entries show that the second request is added to the first and does not replace it
        // or restart its delay.
        QCOMPARE(client->pendingDelays(), (QList<int> { 5000, 5000 }));
        // The second message waits for the first, also once the settings are closed.
        closePage();
        QVERIFY(Ui::find(m_window, QStringLiteral("rootSnackBar")));
        QCOMPARE(queue->text(), QStringLiteral("Rebooting in 5 seconds"));
        QCOMPARE(queue->pending(), 1);
        // Ends the first message by hand instead of waiting for its time to run out, and the
        // waiting one moves up.
        queue->dismiss();
        QCOMPARE(queue->text(), QStringLiteral("Shutting down in 5 seconds"));
        // The messages have moved on, but the delay is still running: dismissing an announcement
        // neither triggers the call nor hurries it.
        QCOMPARE(logindCalls(QStringLiteral("Reboot")).size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(called.size(), 2, Ui::Wait::service);
        QCOMPARE(called.at(0).at(0).toString(), QStringLiteral("Reboot"));
        QCOMPARE(called.at(1).at(0).toString(), QStringLiteral("PowerOff"));
        // PowerOff is the later of the two calls, so once the mock has logged it, the log read
        // below also holds Reboot.
        QTRY_COMPARE(logindCalls(QStringLiteral("PowerOff")).size(), 1);
        const auto reboot = logindCalls(QStringLiteral("Reboot"));
        const auto powerOff = logindCalls(QStringLiteral("PowerOff"));
        QCOMPARE(reboot.size(), 1);
        QVERIFY(reboot.at(0).second);
        QVERIFY(powerOff.at(0).second);
        queue->dismiss();
    }

    // logind refuses (polkit, an inhibitor lock): the user reads it on the shell-wide snack bar
    // after the settings were closed, at once, before the announcement still waiting; the
    // reason goes to the diagnostic line only. A shutdown already under way is no refusal.
    // Each row taps twice, as a double tap does.
    void powerRefusalIsShown_data()
    {
        // `method` is used twice: as the name of the mock method that is made to fail, and as the
        // first signal argument by which the answers are picked out.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("inhibitor");
        QTest::addColumn<QString>("words"); // empty: nothing said
        const QString polkit
            = QStringLiteral("org.freedesktop.login1.InteractiveAuthorizationRequired");
        const QString busy = QStringLiteral("The device is busy; try again shortly");
        QTest::newRow("reboot refused")
            << "powerRow_Reboot"
            << "Reboot" << polkit << false << "Could not restart the device";
        QTest::newRow("shutdown refused")
            << "powerRow_Shutdown"
            << "PowerOff" << polkit << false << "Could not shut down the device";
        QTest::newRow("reboot already under way")
            << "powerRow_Reboot"
            << "Reboot"
            << "org.freedesktop.login1.OperationInProgress" << false << "";
        QTest::newRow("shutdown while rebooting")
            << "powerRow_Shutdown"
            << "PowerOff"
            << "org.freedesktop.login1.OperationInProgress" << false << "";
        QTest::newRow("shutdown blocked by an inhibitor")
            << "powerRow_Shutdown"
            << "PowerOff"
            << "org.freedesktop.login1.BlockedByInhibitorLock" << true << busy;
        // The error here is the one used in the polkit rows, yet the busy text is expected because
        // a lock is held. The wording thus has to follow the inhibitor and not only the name of
        // the error.
        QTest::newRow("reboot blocked, said as polkit") << "powerRow_Reboot"
                                                        << "Reboot" << polkit << true << busy;
    }
    void powerRefusalIsShown()
    {
        QFETCH(QString, row);
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(bool, inhibitor);
        QFETCH(QString, words);
        // Redefines the method in the mock: one boolean in, nothing out, and a Python body that
        // raises the given error. The replacement stays after the row, so a test that needs the
        // normal method, like powerCallsLogindLater(), has to run earlier.
        logind(QStringLiteral("AddMethod"),
            { QStringLiteral("org.freedesktop.login1.Manager"), method, QStringLiteral("b"),
                QString(),
                QStringLiteral("raise dbus.exceptions.DBusException('not now', name='%1')")
                    .arg(error) });
        // An inhibitor lock lasts as long as its file descriptor is open. It is declared outside
        // the block so that it is held until the row has been checked, and is given up when the
        // function returns.
        QDBusUnixFileDescriptor lock;
        if (inhibitor) {
            QDBusMessage inhibit = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
            // The arguments are what is inhibited, who asks, why, and the mode. "block" makes
            // logind refuse, whereas "delay" would only hold the action back for a while.
            inhibit << QStringLiteral("shutdown:sleep") << QStringLiteral("updater")
                    << QStringLiteral("installing") << QStringLiteral("block");
            const QDBusMessage reply = m_bus.bus.connection().call(inhibit);
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
            QVERIFY(lock.isValid());
        }
        // Shortens the wait before the call to 300 ms for this row. The present value is handed
        // over as well, so it can be put back when the guard goes out of scope.
        KnobGuard delay(&PowerWidget::setDelayMs, PowerWidget::delayMs(), 300);
        QSignalSpy refused(Login1Client::instance(), &Login1Client::refused);
        QSignalSpy accepted(Login1Client::instance(), &Login1Client::accepted);
        openPage(QStringLiteral("power"));
        QTRY_VERIFY(Ui::find(m_window, row));
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        QVERIFY(Ui::tap(m_window, row));
        QVERIFY(Ui::tap(m_window, row));
        // Closed straight after the taps, while the calls are still waiting for their delay, so
        // the answers arrive when the page is already gone.
        closePage();
        // Answers to this row's calls only (a reply of an earlier test's call may still come).
        auto answers = [&](const QSignalSpy &spy) {
            return std::count_if(spy.cbegin(), spy.cend(),
                [&](const QList<QVariant> &args) { return args.at(0).toString() == method; });
        };
        // Waits for the sum, because the two taps give two answers whichever way they are sorted.
        // The next line checks the split: 2 refused and 0 accepted for a polkit error, 0 and 2
        // when the operation is already under way.
        QTRY_COMPARE(answers(refused) + answers(accepted), 2);
        QCOMPARE(answers(refused), words.isEmpty() ? 0 : 2);
        QStringList printed;
        for (const QList<QVariant> &line : lines)
            printed << line.at(0).toString();
        const QString expected = QStringLiteral("power: ") + method;
        // The line is required in every row, also where the user is told nothing. If it is
        // missing, all the lines that were printed go into the failure message.
        QVERIFY2(std::any_of(printed.cbegin(), printed.cend(),
                     [&](const QString &l) { return l.startsWith(expected) && l.contains(error); }),
            qPrintable(printed.join(QLatin1Char('\n'))));
        SnackBarQueue *queue = rootSnackBar();
        QVERIFY(queue);
        QVERIFY(queue->shown());
        if (words.isEmpty()) {
            // With nothing to report, the bar still shows the announcement. Its text says 5
            // seconds although the delay was set to 300 ms for this test.
            QVERIFY(queue->text().endsWith(QLatin1String("in 5 seconds")));
        } else {
            // Shown now, not after the two 4 s announcements.
            QCOMPARE(queue->text(), words);
            QVERIFY(Ui::find(m_window, QStringLiteral("rootSnackBar")));
            // The data tag becomes part of the file name with its blanks replaced: "reboot
            // refused" gives power-refused-reboot-refused, so each row keeps a picture of its own.
            screenshot(QStringLiteral("power-refused-")
                + QString::fromLatin1(QTest::currentDataTag())
                      .replace(QLatin1Char(' '), QLatin1Char('-')));
        }
        // Dismissing one message brings up the next, and up to two announcements may still be
        // queued behind the refusal. The loop empties the queue so that the next row starts with a
        // clear bar.
        while (queue->shown())
            queue->dismiss();
    }

    void aboutRowsFill()
    {
        // Sent without a text, this makes the service report an empty version. The row must later
        // count as filled, with its spinner gone, although it has nothing to show.
        m_bus.devsim(QStringLiteral("version"));
        openPage(QStringLiteral("about"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("aboutRow_DeviceId")));
        screenshot(QStringLiteral("about-opening"));
        QCOMPARE(
            shownIn(QStringLiteral("aboutRow_DeviceId"), QStringLiteral("rowSpinner")), nullptr);
        // Each row shows its spinner until its stage has filled it.
        QCOMPARE(
            shownIn(QStringLiteral("aboutRow_TavraShell"), QStringLiteral("rowSpinner")) != nullptr,
            !about()->shellVersionShown().has_value());
        QVERIFY(shownIn(QStringLiteral("aboutRow_ZelmoraCloud"), QStringLiteral("rowSpinner")));
        // Taps before the cloud row is ready do nothing.
        QVERIFY(Ui::tap(m_window, QStringLiteral("aboutRow_ZelmoraCloud")));
        QTest::qWait(100);
        QVERIFY(!Ui::find(m_window, QStringLiteral("lockScreen")));
        waitCloudReady();
        // The empty version text is an empty value, not the spinner.
        QVERIFY(!shownIn(QStringLiteral("aboutRow_TavraService"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("about-filled"));
        // Sets a normal version again for the tests that follow. The page stays open here, and the
        // next openPage() replaces it.
        m_bus.devsim(QStringLiteral("version 1.4.2-sim"));
    }

    void lockScreenAndQrCode()
    {
        openPage(QStringLiteral("about"));
        waitCloudReady();
        QVERIFY(Ui::tap(m_window, QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("lockTitle")));
        screenshot(QStringLiteral("lock-screen"));

        // A wrong passcode shakes and clears.
        for (const char *key : { "key1", "key2", "key3", "key4", "key5" })
            QVERIFY(Ui::tap(m_window, QString::fromLatin1(key)));
        // Looked up before the sixth key, since that one completes the code and starts the shake;
        // a later lookup would use up part of the short movement.
        QQuickItem *circles = Ui::find(m_window, QStringLiteral("entryCircles"));
        QVERIFY(circles);
        QVERIFY(Ui::tap(m_window, QStringLiteral("key6")));
        // The circles rest at x = 0, so any other value is taken as the shake being under way.
        QTRY_VERIFY(circles->x() != 0);
        screenshot(QStringLiteral("lock-wrong"));
        // A circle with an alpha of 0 is an empty one. The first digit's circle is the last to
        // empty if digits are taken back one by one, so checking it is enough to know that the
        // entry is cleared.
        QTRY_COMPARE(Ui::find(m_window, QStringLiteral("entryCircle0"))
                         ->property("color")
                         .value<QColor>()
                         .alpha(),
            0);
        QVERIFY(Ui::find(m_window, QStringLiteral("lockTitle")));

        // "cancel": back to the page, no dialog.
        QVERIFY(Ui::tap(m_window, QStringLiteral("keyCancel")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("lockTitle")));
        // A dialog that opened with some delay after the cancel would slip past an immediate
        // check.
        QTest::qWait(200);
        QVERIFY(!Ui::find(m_window, QStringLiteral("qrDialog")));

        QVERIFY(Ui::tap(m_window, QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("lockTitle")));
        for (const char *key : { "key5", "key1", "key7", "key3", "key8", "key2" })
            QVERIFY(Ui::tap(m_window, QString::fromLatin1(key)));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("qrCode")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("lockTitle")));
        QTest::qWait(300);
        screenshot(QStringLiteral("qr-dialog"));

        // The code on screen decodes to the cloud text exactly.
        QQuickItem *code = Ui::find(m_window, QStringLiteral("qrCode"));
        const QPointF corner = code->mapToScene(QPointF(0, 0));
        // Cuts the code out of the grabbed window, so it is read from real pixels and not from the
        // item's data. Scene units are used as pixels here, which requires a device pixel ratio of
        // 1.
        const QImage image = m_window->grabWindow().copy(
            QRect(corner.toPoint(), QSize(int(code->width()), int(code->height()))));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("qr.png"));
        // Enlarged three times for the reader. The default scaling repeats pixels without
        // smoothing, so the edges of the modules stay sharp.
        QVERIFY(image.scaled(image.size() * 3).save(png));
        QProcess zbar;
        // `--raw` leaves out the symbol type in front of the text, and `-Sbinary` turns off
        // character set conversion, so the output can be compared character by character.
        zbar.start(QStringLiteral("zbarimg"),
            { QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), png });
        QVERIFY(zbar.waitForFinished(10000));
        QCOMPARE(zbar.exitCode(), 0);
        QString decoded = QString::fromUtf8(zbar.readAllStandardOutput());
        // The reader may add a line break after the data. It is removed only when it makes the
        // length 280 instead of 279, so a line break that belonged to the text itself would stay
        // and be compared.
        if (decoded.endsWith(QLatin1Char('\n')) && decoded.size() == 280)
            decoded.chop(1);
        const QString expected = qobject_cast<AboutWidget *>(
            Ui::find(m_window, QStringLiteral("aboutPage"))->property("widget").value<QObject *>())
                                     ->cloudQrData();
        QCOMPARE(expected.size(), 279);
        QCOMPARE(decoded, expected);
        QCOMPARE(code->property("errorCorrection").toInt(), 0);
        // Version 11 is the smallest that fits: at the lowest correction level it takes 321 bytes,
        // while version 10 takes 271, too few for 279 one-byte characters. A larger version would
        // mean smaller modules in the same space.
        QCOMPARE(code->property("version").toInt(), 11);

        QVERIFY(Ui::tap(m_window, QStringLiteral("qrDone")));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("qrCode")));
        QVERIFY(Ui::find(m_window, QStringLiteral("aboutPage")));

        // Again, closed by a tap outside.
        QVERIFY(Ui::tap(m_window, QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("lockTitle")));
        for (const char *key : { "key5", "key1", "key7", "key3", "key8", "key2" })
            QVERIFY(Ui::tap(m_window, QString::fromLatin1(key)));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("qrCode")));
        // The settings frame spans x from 448 to 832, so this point near the window's corner lies
        // well outside it.
        Ui::tapAt(m_window, QPointF(20, 20));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("qrCode")));
        QVERIFY(Ui::find(m_window, QStringLiteral("aboutPage")));
        closePage();
    }

    // A version comes from the service and is shown whole: a build version too wide beside its
    // label goes below it, across the row.
    void longVersionShownWhole()
    {
        const QString version
            = QStringLiteral("1.4.2-sim+build.20261216.rc3 (nightly channel, ARM Cortex-A72)");
        m_bus.devsim(QStringLiteral("version ") + version);
        openPage(QStringLiteral("about"));
        // The version arrives some time after the page opens. Until the row exists and shows it,
        // textsShowing() returns an empty list and the wait goes on.
        QTRY_COMPARE_WITH_TIMEOUT(
            textsShowing(Ui::find(m_window, QStringLiteral("aboutRow_TavraService")), version)
                .size(),
            1, Ui::Wait::service);
        waitCloudReady();
        screenshot(QStringLiteral("about-long-version"));
        m_bus.devsim(QStringLiteral("version 1.4.2-sim"));
        closePage();
    }

    // A message longer than the bar's line wraps at its spaces and the bar grows: nothing cut,
    // nothing spilling out of the bar.
    void longSnackBarMessageWraps()
    {
        openPage(QStringLiteral("scale"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("snackBarView")));
        // The queue of the page's own bar, which is not the shell-wide one from rootSnackBar().
        // The message is put in directly, so the layout is tested without a failed pairing.
        auto *queue
            = qobject_cast<SnackBarQueue *>(Ui::find(m_window, QStringLiteral("snackBarView"))
                                                ->property("queue")
                                                .value<QObject *>());
        QVERIFY(queue);
        const QString message = QStringLiteral("The watch rejected the pairing request because it "
                                               "is already bonded to another hub");
        queue->show(message);
        QTRY_COMPARE(
            textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")), message);
        // The text property would match even if the message were drawn on one line and cut off;
        // only a line count above 1 shows that it wrapped.
        QVERIFY(shownIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText"))
                    ->property("lineCount")
                    .toInt()
            > 1);
        screenshot(QStringLiteral("snack-bar-long"));
        queue->dismiss();
        closePage();
    }

    void cleanupTestCase()
    {
        closePage();
        // Lets the event loop run, so that the closed page and its pending deletions are finished
        // while the window and the services still exist.
        QTest::qWait(50);
        m_engine.clearComponentCache();
        qDeleteAll(m_engine.rootObjects());
        // The services stop last, so whatever the QML objects still do on the bus while they are
        // destroyed finds it running.
        m_bus.stopAll();
    }

private:
    // Set in the initializer, so the value holds before the first page is built. As the first
    // member it is also destroyed last, after the engine and its pages.
    KnobGuard<int> m_delay { &DevicesWidget::setDelayMs, DevicesWidget::delayMs(), 1000 };
    QTemporaryDir m_config;
    // Declared before the engine, so it is destroyed after it, and QML objects that are still
    // alive then do not outlive the bus.
    DevicesBus m_bus;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

QTEST_MAIN(TestSettingsPages)
#include "tst_settings_pages.moc"
