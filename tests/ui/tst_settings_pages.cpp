#include "../bus/devicesbus.h"
#include "aboutwidget.h"
#include "deviceconfig.h"
#include "deviceswidget.h"
#include "diagnostics.h"
#include "powerwidget.h"
#include "snackbarqueue.h"

#include <QDBusArgument>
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
#include "shownitem.h"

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

const QString logindMock = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

// The devices, power and about pages as the user sees them: real views offscreen, the simulator
// and dbusmock's logind on a private bus.
class TestSettingsPages : public QObject
{
    Q_OBJECT

    QQuickItem *shown(const QString &name) const { return shownItem(m_window, name); }

    QQuickItem *shownIn(const QString &parent, const QString &name) const
    {
        return shownItem(shown(parent), name);
    }

    void tap(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void tapAt(QPoint point) { QTest::mouseClick(m_window, Qt::LeftButton, {}, point); }

    void screenshot(const QString &name) const
    {
        QDir().mkpath(QStringLiteral("screenshots"));
        m_window->grabWindow().save(QStringLiteral("screenshots/pages-%1.png").arg(name));
    }

    void openPage(const QString &key)
    {
        m_window->setProperty("open", false);
        m_window->setProperty("pageKey", key);
        m_window->setProperty("open", true);
    }

    void closePage() { m_window->setProperty("open", false); }

    AboutWidget *about() const
    {
        QQuickItem *page = shown(QStringLiteral("aboutPage"));
        return page ? qobject_cast<AboutWidget *>(page->property("widget").value<QObject *>())
                    : nullptr;
    }

    void waitCloudReady()
    {
        QTRY_VERIFY_WITH_TIMEOUT(about() && about()->cloudReady(), 6000);
        QTRY_VERIFY(
            !shownIn(QStringLiteral("aboutRow_ZelmoraCloud"), QStringLiteral("rowSpinner")));
    }

    int calls(const QString &member) const
    {
        return m_bus.devsim(QStringLiteral("calls ") + member).mid(3).toInt();
    }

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
        arg.beginArray();
        while (!arg.atEnd()) {
            quint64 stamp = 0;
            QVariantList args;
            arg.beginStructure();
            arg >> stamp;
            arg.beginArray();
            while (!arg.atEnd()) {
                QDBusVariant v;
                arg >> v;
                args.append(v.variant());
            }
            arg.endArray();
            arg.endStructure();
            result.append({ double(stamp), args.value(0).toBool() && args.size() == 1 });
        }
        arg.endArray();
        return result;
    }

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
        file.write("[about]\npublicKeyFile=" FIXTURES_DIR "/public.pem\n");
        file.close();
        qputenv("TAVRA_SHELL_CONFIG", ini.toLocal8Bit());
        DeviceConfig::reload();

        QVERIFY(m_bus.start());
        QVERIFY(m_bus.bus.startLogind());
        QVERIFY(m_bus.startDevsim());
        DevicesWidget::setDelayMs(1000);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.loadData(harness);
        QCOMPARE(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void devicesPage()
    {
        openPage(QStringLiteral("scale"));
        QTRY_VERIFY(shown(QStringLiteral("devicesPlaceholder")));
        QCOMPARE(textIn(QStringLiteral("settingsHeading"), QStringLiteral("settingsHeading")),
            QStringLiteral("Scale"));
        screenshot(QStringLiteral("scale-placeholder"));

        m_bus.devsim(QStringLiteral("scale-health 4"));
        m_bus.devsim(QStringLiteral("scales 3"));
        QTRY_VERIFY(shown(QStringLiteral("deviceRow2")));
        QTRY_VERIFY(!shown(QStringLiteral("devicesPlaceholder")));
        QVERIFY(!shownIn(QStringLiteral("deviceRow0"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("scale-list"));

        m_bus.devsim(QStringLiteral("hold PairScale"));
        tap(shown(QStringLiteral("deviceRow0")));
        QTRY_VERIFY(shownIn(QStringLiteral("deviceRow0"), QStringLiteral("rowSpinner")));
        QTRY_COMPARE(calls(QStringLiteral("PairScale")), 1);
        screenshot(QStringLiteral("scale-connecting"));
        tap(shown(QStringLiteral("deviceRow1")));
        QTest::qWait(200);
        QCOMPARE(calls(QStringLiteral("PairScale")), 1);
        QVERIFY(!shownIn(QStringLiteral("deviceRow1"), QStringLiteral("rowSpinner")));

        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY(shown(QStringLiteral("_pairedDevice")));
        QTRY_VERIFY(!shown(QStringLiteral("_availableDeviceList")));
        QCOMPARE(textIn(QStringLiteral("_pairedDevice"), QStringLiteral("pairedTitle")),
            QStringLiteral("DodU Scale"));
        screenshot(QStringLiteral("scale-paired"));

        m_bus.devsim(QStringLiteral("hold UnpairScale"));
        tap(shown(QStringLiteral("disconnectButton")));
        QTRY_VERIFY(shownIn(QStringLiteral("disconnectButton"), QStringLiteral("buttonSpinner")));
        screenshot(QStringLiteral("scale-unpairing"));
        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deviceRow0")), 5000);
        QTRY_VERIFY(!shown(QStringLiteral("_pairedDevice")));
        closePage();
    }

    void pairingFailedSnackBar()
    {
        openPage(QStringLiteral("biosensor"));
        m_bus.devsim(QStringLiteral("biosensor-health 6"));
        m_bus.devsim(QStringLiteral("biosensors 2"));
        QTRY_VERIFY(shown(QStringLiteral("deviceRow1")));
        m_bus.devsim(QStringLiteral("refuse PairBiosensor"));
        tap(shown(QStringLiteral("deviceRow1")));
        QTRY_VERIFY(shown(QStringLiteral("pageSnackBar")));
        QCOMPARE(textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Pairing failed: com.Tavra.Connectivity.Error.PairingFailed"));
        QTRY_VERIFY(!shownIn(QStringLiteral("deviceRow1"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("biosensor-pairing-failed"));
        // The list works again.
        m_bus.devsim(QStringLiteral("accept PairBiosensor"));
        tap(shown(QStringLiteral("deviceRow0")));
        QTRY_VERIFY(shown(QStringLiteral("_pairedDevice")));
        QCOMPARE(textIn(QStringLiteral("_pairedDevice"), QStringLiteral("pairedTitle")),
            QStringLiteral("BioSensor"));
        closePage();
    }

    // "Reboot", then "Shutdown" 2 s later, then the page closed: logind gets Reboot(true) and
    // PowerOff(true), each 5 s after its tap.
    void powerCallsLogindLater()
    {
        logind(QStringLiteral("ClearCalls"));
        openPage(QStringLiteral("power"));
        QTRY_VERIFY(shown(QStringLiteral("powerRow_Reboot")));
        QElapsedTimer clock;
        const double tapped = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        clock.start();
        tap(shown(QStringLiteral("powerRow_Reboot")));
        QTRY_VERIFY(shown(QStringLiteral("pageSnackBar")));
        QCOMPARE(textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Rebooting in 5 seconds"));
        screenshot(QStringLiteral("power-snackbar"));
        QTest::qWait(2000 - int(clock.elapsed()));
        tap(shown(QStringLiteral("powerRow_Shutdown")));
        // The second message waits for the first.
        QCOMPARE(textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Rebooting in 5 seconds"));
        QTRY_COMPARE_WITH_TIMEOUT(
            textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Shutting down in 5 seconds"), 5000);
        closePage();
        QCOMPARE(logindCalls(QStringLiteral("Reboot")).size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(logindCalls(QStringLiteral("PowerOff")).size(), 1, 8000);
        const auto reboot = logindCalls(QStringLiteral("Reboot"));
        const auto powerOff = logindCalls(QStringLiteral("PowerOff"));
        QCOMPARE(reboot.size(), 1);
        QVERIFY(reboot.at(0).second);
        QVERIFY(powerOff.at(0).second);
        // dbusmock stamps whole seconds.
        QVERIFY2(qAbs(reboot.at(0).first - tapped - 5) <= 1.2,
            qPrintable(QString::number(reboot.at(0).first - tapped)));
        QVERIFY2(qAbs(powerOff.at(0).first - reboot.at(0).first - 2) <= 1.2,
            qPrintable(QString::number(powerOff.at(0).first - reboot.at(0).first)));
    }

    void powerRefusedShowsNothing()
    {
        logind(QStringLiteral("AddMethod"),
            { QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"),
                QStringLiteral("b"), QString(),
                QStringLiteral(
                    "raise dbus.exceptions.DBusException('not allowed', "
                    "name='org.freedesktop.login1.InteractiveAuthorizationRequired')") });
        PowerWidget::setDelayMs(300);
        openPage(QStringLiteral("power"));
        QTRY_VERIFY(shown(QStringLiteral("powerRow_Reboot")));
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        tap(shown(QStringLiteral("powerRow_Reboot")));
        QTRY_COMPARE(lines.size(), 1);
        QVERIFY2(
            lines.at(0).at(0).toString().startsWith(QLatin1String(
                "power: Reboot refused: org.freedesktop.login1.InteractiveAuthorizationRequired")),
            qPrintable(lines.at(0).at(0).toString()));
        QCOMPARE(textIn(QStringLiteral("pageSnackBar"), QStringLiteral("pageSnackBarText")),
            QStringLiteral("Rebooting in 5 seconds"));
        PowerWidget::setDelayMs(5000);
        closePage();
    }

    void aboutRowsFill()
    {
        m_bus.devsim(QStringLiteral("version"));
        openPage(QStringLiteral("about"));
        QTRY_VERIFY(shown(QStringLiteral("aboutRow_DeviceId")));
        screenshot(QStringLiteral("about-opening"));
        QCOMPARE(
            shownIn(QStringLiteral("aboutRow_DeviceId"), QStringLiteral("rowSpinner")), nullptr);
        // Each row shows its spinner until its stage has filled it.
        QCOMPARE(
            shownIn(QStringLiteral("aboutRow_TavraShell"), QStringLiteral("rowSpinner")) != nullptr,
            !about()->shellVersionShown().has_value());
        QVERIFY(shownIn(QStringLiteral("aboutRow_ZelmoraCloud"), QStringLiteral("rowSpinner")));
        // Taps before the cloud row is ready do nothing.
        tap(shown(QStringLiteral("aboutRow_ZelmoraCloud")));
        QTest::qWait(100);
        QVERIFY(!shown(QStringLiteral("lockScreen")));
        waitCloudReady();
        // The empty version text is an empty value, not the spinner.
        QVERIFY(!shownIn(QStringLiteral("aboutRow_TavraService"), QStringLiteral("rowSpinner")));
        screenshot(QStringLiteral("about-filled"));
        m_bus.devsim(QStringLiteral("version 1.4.2-sim"));
    }

    void lockScreenAndQrCode()
    {
        openPage(QStringLiteral("about"));
        waitCloudReady();
        tap(shown(QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(shown(QStringLiteral("lockTitle")));
        screenshot(QStringLiteral("lock-screen"));

        // A wrong passcode shakes and clears.
        for (const char *key : { "key1", "key2", "key3", "key4", "key5" })
            tap(shown(QString::fromLatin1(key)));
        QQuickItem *circles = shown(QStringLiteral("entryCircles"));
        QVERIFY(circles);
        tap(shown(QStringLiteral("key6")));
        QTRY_VERIFY(circles->x() != 0);
        screenshot(QStringLiteral("lock-wrong"));
        QTRY_COMPARE(
            shown(QStringLiteral("entryCircle0"))->property("color").value<QColor>().alpha(), 0);
        QVERIFY(shown(QStringLiteral("lockTitle")));

        // "cancel": back to the page, no dialog.
        tap(shown(QStringLiteral("keyCancel")));
        QTRY_VERIFY(!shown(QStringLiteral("lockTitle")));
        QTest::qWait(200);
        QVERIFY(!shown(QStringLiteral("qrDialog")));

        tap(shown(QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(shown(QStringLiteral("lockTitle")));
        for (const char *key : { "key5", "key1", "key7", "key3", "key8", "key2" })
            tap(shown(QString::fromLatin1(key)));
        QTRY_VERIFY(shown(QStringLiteral("qrCode")));
        QTRY_VERIFY(!shown(QStringLiteral("lockTitle")));
        QTest::qWait(300);
        screenshot(QStringLiteral("qr-dialog"));

        // The code on screen decodes to the cloud text exactly.
        QQuickItem *code = shown(QStringLiteral("qrCode"));
        const QPointF corner = code->mapToScene(QPointF(0, 0));
        const QImage image = m_window->grabWindow().copy(
            QRect(corner.toPoint(), QSize(int(code->width()), int(code->height()))));
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(image.scaled(image.size() * 3).save(png));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
            { QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), png });
        QVERIFY(zbar.waitForFinished(10000));
        QCOMPARE(zbar.exitCode(), 0);
        QString decoded = QString::fromUtf8(zbar.readAllStandardOutput());
        if (decoded.endsWith(QLatin1Char('\n')) && decoded.size() == 280)
            decoded.chop(1);
        const QString expected = qobject_cast<AboutWidget *>(
            shown(QStringLiteral("aboutPage"))->property("widget").value<QObject *>())
                                     ->cloudQrData();
        QCOMPARE(expected.size(), 279);
        QCOMPARE(decoded, expected);
        QCOMPARE(code->property("errorCorrection").toInt(), 0);
        QCOMPARE(code->property("version").toInt(), 11);

        tap(shown(QStringLiteral("qrDone")));
        QTRY_VERIFY(!shown(QStringLiteral("qrCode")));
        QVERIFY(shown(QStringLiteral("aboutPage")));

        // Again, closed by a tap outside.
        tap(shown(QStringLiteral("aboutRow_ZelmoraCloud")));
        QTRY_VERIFY(shown(QStringLiteral("lockTitle")));
        for (const char *key : { "key5", "key1", "key7", "key3", "key8", "key2" })
            tap(shown(QString::fromLatin1(key)));
        QTRY_VERIFY(shown(QStringLiteral("qrCode")));
        tapAt(QPoint(20, 20));
        QTRY_VERIFY(!shown(QStringLiteral("qrCode")));
        QVERIFY(shown(QStringLiteral("aboutPage")));
        closePage();
    }

    void cleanupTestCase()
    {
        closePage();
        QTest::qWait(50);
        m_engine.clearComponentCache();
        qDeleteAll(m_engine.rootObjects());
        m_bus.stopAll();
    }

private:
    QTemporaryDir m_config;
    DevicesBus m_bus;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

QTEST_MAIN(TestSettingsPages)
#include "tst_settings_pages.moc"
