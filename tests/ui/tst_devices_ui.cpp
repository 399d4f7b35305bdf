#include "../bus/devicesbus.h"
#include "clock.h"
#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"
#include "measuringweightdialog.h"
#include "nmclient.h"
#include "preferencesstore.h"
#include "schedule.h"
#include "statusbarwidget.h"
#include "temphome.h"
#include "timersran.h"
#include "weighin.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <memory>

#include "qmlplugins.h"
#include "uidriver.h"

namespace {

// A window like the home screen's: the status bar in a header, a weigh-in, and a stand-in for
// the settings popup (a modal popup on the right, as the real one).
const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Devices
ApplicationWindow {
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property alias settings: settings
    property alias statusBar: statusBar
    property alias weighIn: weighIn
    Item {
        id: home
        anchors.fill: parent
        StatusBar { id: statusBar; x: 900; y: 40 }
    }
    WeighIn { id: weighIn; context: home }
    Connections {
        target: statusBar.widget
        function onWeighInEnded(weightTaken) { weighIn.readingEnded(weightTaken) }
    }
    Popup {
        id: settings
        objectName: "settingsStandIn"
        modal: true
        x: parent.width * 0.7; width: parent.width * 0.3; height: parent.height
        background: Rectangle { color: "#FF474747" }
    }
}
)";

} // namespace

// The status bar, the measuring dialog and the weigh-in prompt: real views on the offscreen
// platform, driven by the simulator and the NetworkManager stand-in on a private bus.
class TestDevicesUi : public QObject
{
    Q_OBJECT

    StatusBarWidget *bar() const
    {
        // The window's alias gives the QML item; the C++ object that holds the states and emits
        // the signals is that item's `widget` property.
        return qvariant_cast<StatusBarWidget *>(QQmlProperty::read(
            m_window->property("statusBar").value<QObject *>(), QStringLiteral("widget")));
    }

    // The colour on screen at a point given as fractions of the item's size: 0.12 and 0.5 on an
    // item of 100 by 40 mean its point (12, 20), which is then mapped to the window. Each call
    // grabs a new frame, so the QTRY macros around it see later repaints.
    QColor pixelAt(QQuickItem *item, qreal fx = 0.5, qreal fy = 0.5) const
    {
        const QPointF p = item->mapToScene(QPointF(item->width() * fx, item->height() * fy));
        return m_window->grabWindow().pixelColor(p.toPoint());
    }

    void screenshot(const QString &name) const
    {
        // The picture is taken before the verdict, so there is one for a failed screen too. A
        // failing QVERIFY2 marks the running test as failed but returns only from this helper.
        Ui::grab(m_window, QStringLiteral("screenshots/devices-%1.png").arg(name));
        QString found;
        QVERIFY2(Ui::judged(m_window, &found), qPrintable(found));
    }

    // Health 3 is the scale's transmitting report, which makes the bar open the dialog. The result
    // is returned instead of verified here, so that the caller's QVERIFY can end the test.
    bool openDialog()
    {
        m_bus.devsim(QStringLiteral("scale-health 3"));
        return QTest::qWaitFor(
            [&] { return Ui::find(m_window, QStringLiteral("measuringDialog")) != nullptr; },
            Ui::Wait::shown);
    }

    // What the simulator sent before now has reached the page (or been dropped).
    static bool caughtUp() { return DevicesBus::caughtUp(ComTavraConnectivityManager::instance()); }

    // Last scale status no longer transmitting, and no dialog showing.
    void calmScale()
    {
        // The status has to change before the dialog is closed, because a further transmitting
        // report would open a new one.
        m_bus.devsim(QStringLiteral("scale-health 1"));
        QTRY_COMPARE(bar()->scaleState(), int(StatusState::Good));
        // The dialog may already have closed by itself; only an open one needs the tap outside it.
        if (Ui::find(m_window, QStringLiteral("measuringDialog")))
            Ui::tapAt(m_window, QPointF(5, 5));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("measuringDialog")));
        // The bar keeps its own flag besides the item on screen. Both have to be clear before the
        // next test asks for a dialog.
        QTRY_VERIFY(!bar()->dialogOpen());
    }

private slots:
    void cleanup()
    {
        // A failed check returns from the test before its own calmScale, and the open dialog would
        // then spoil the tests after it.
        if (m_window && QTest::currentTestFailed())
            calmScale();
    }

    void initTestCase()
    {
        QVERIFY(m_bus.start());
        QVERIFY(m_bus.bus.startNetworkManager(QJsonObject { { QStringLiteral("demo"), true } }));
        QCOMPARE(NmClient::instance()->connectAndWait(5000), NmClient::ConnectResult::Connected);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine.loadData(harness);
        QCOMPARE(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void init()
    {
        // Runs before every test and every data row. Starting the simulator only when it is not
        // there lets one test be run alone, without those before it.
        if (QByteArray(QTest::currentTestFunction()) != "serviceStartsAfterTheShell"
            && !m_bus.bus.service(QStringLiteral("devsim")))
            QVERIFY(m_bus.startDevsim());
    }

    // The shell may start before the service: both device indicators warn until it speaks.
    void serviceStartsAfterTheShell()
    {
        // Compared at once, with no waiting: the service is not running, so Warning has to be the
        // state the bar begins with.
        QCOMPARE(bar()->scaleState(), int(StatusState::Warning));
        QCOMPARE(bar()->biosensorState(), int(StatusState::Warning));
        QTRY_COMPARE(pixelAt(Ui::find(m_window, QStringLiteral("scaleIndicator")), 0.12, 0.5),
            StatusState::colorOf(StatusState::Warning));
        screenshot(QStringLiteral("status-before-service"));

        // With a period the simulator reports without being asked, which turns both indicators
        // green. The restart without it at the end keeps unasked reports out of the tests that
        // follow.
        QVERIFY(m_bus.startDevsim({ QStringLiteral("--period"), QStringLiteral("300") }));
        QTRY_COMPARE(bar()->scaleState(), int(StatusState::Good));
        QTRY_COMPARE(bar()->biosensorState(), int(StatusState::Good));
        QTRY_COMPARE(pixelAt(Ui::find(m_window, QStringLiteral("biosensorIndicator")), 0.12, 0.5),
            StatusState::colorOf(StatusState::Good));
        screenshot(QStringLiteral("status-live"));
        QVERIFY(m_bus.startDevsim()); // quiet from here on
    }

    void healthIndicators_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<int>("state");
        // The start states are chosen for their colour. The same number can mean different things
        // for the two devices: health 4 is red for the scale and grey for the biosensor.
        const QString scaleRed = QStringLiteral("scale-health 4");
        const QString scaleGreen = QStringLiteral("scale-health 1");
        const QString bioRed = QStringLiteral("biosensor-health 8");
        const QString bioGreen = QStringLiteral("biosensor-health 0");
        QTest::newRow("scale deviceLost is green") << scaleRed << "lose-scale"
                                                   << "scaleIndicator" << int(StatusState::Good);
        QTest::newRow("scale unpaired is red") << scaleGreen << "scale-health 4"
                                               << "scaleIndicator" << int(StatusState::Error);
        // A number the program has no state for must not leave the old green standing.
        QTest::newRow("scale value past the list warns")
            << scaleGreen << "scale-health 17"
            << "scaleIndicator" << int(StatusState::Warning);
        // A report that arrives with the wrong D-Bus signature cannot be read as a health value.
        // It starts from green so that the change to the warning colour can be seen.
        QTest::newRow("scale wrong signature warns")
            << scaleGreen << "wrong-signature ScaleHealth"
            << "scaleIndicator" << int(StatusState::Warning);
        // The opposite of the scale, for which a lost device is green.
        QTest::newRow("biosensor deviceLost is red")
            << bioGreen << "lose-biosensor"
            << "biosensorIndicator" << int(StatusState::Error);
        QTest::newRow("biosensor paired is grey")
            << bioRed << "biosensor-health 7"
            << "biosensorIndicator" << int(StatusState::Empty);
        QTest::newRow("biosensor idle is grey") << bioRed << "biosensor-health 4"
                                                << "biosensorIndicator" << int(StatusState::Empty);
        QTest::newRow("biosensor connected is green")
            << bioRed << "biosensor-health 0"
            << "biosensorIndicator" << int(StatusState::Good);
        QTest::newRow("biosensor transmitting warns")
            << bioRed << "biosensor-health 3"
            << "biosensorIndicator" << int(StatusState::Warning);
        QTest::newRow("biosensor wrong signature warns")
            << bioRed << "wrong-signature BiosensorHealth"
            << "biosensorIndicator" << int(StatusState::Warning);
    }

    void healthIndicators()
    {
        QFETCH(QString, from);
        QFETCH(QString, command);
        QFETCH(QString, indicator);
        QFETCH(int, state);
        const QColor expected = StatusState::colorOf(StatusState::Value(state));
        // Start from a state whose colour differs from the expected one.
        m_bus.devsim(from);
        // Waits until the start colour is really on screen. Otherwise the expected colour, left
        // over from the row before, could satisfy the last check before the command had any
        // effect.
        QTRY_VERIFY(pixelAt(Ui::find(m_window, indicator), 0.12, 0.5) != expected);
        m_bus.devsim(command);
        QTRY_COMPARE(pixelAt(Ui::find(m_window, indicator), 0.12, 0.5), expected);
    }

    void wifiIndicator()
    {
        const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
        const QString iface = QStringLiteral("org.freedesktop.NetworkManager");
        // Created before the first change of state, because a spy records only what is emitted
        // after it is connected.
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        QQuickItem *wifi = Ui::find(m_window, QStringLiteral("wifiIndicator"));
        QTRY_COMPARE(pixelAt(wifi, 0.12, 0.5), StatusState::colorOf(StatusState::Good));

        // The `u` suffix matters: the State property is an unsigned 32-bit number on D-Bus, and a
        // plain 40 would be sent as a signed one.
        QVERIFY(m_bus.bus.setNmProperty(path, iface, QStringLiteral("State"), 40u));
        // The state is picked up by polling, so this wait gets the longer service timeout.
        QTRY_COMPARE_WITH_TIMEOUT(
            pixelAt(wifi, 0.12, 0.5), StatusState::colorOf(StatusState::Error), Ui::Wait::service);
        QCOMPARE(bar()->wifiIcon(), QStringLiteral("wifi"));
        // The spy stores each printed line as a list of its signal arguments, hence the braces
        // around the one string.
        QVERIFY(lines.contains({ QStringLiteral("########### new state: connecting") }));
        screenshot(QStringLiteral("wifi-connecting"));

        QVERIFY(m_bus.bus.setNmProperty(path, iface, QStringLiteral("State"), 10u));
        QTRY_COMPARE_WITH_TIMEOUT(pixelAt(wifi, 0.12, 0.5),
            StatusState::colorOf(StatusState::Warning), Ui::Wait::service);
        QCOMPARE(
            bar()->wifiIcon(), QStringLiteral("signal_wifi_statusbar_connected_no_internet_4"));
        QVERIFY(lines.contains({ QStringLiteral("########### new state: asleep") }));
        screenshot(QStringLiteral("wifi-asleep"));

        // The same state on the next polls prints nothing and redraws nothing.
        lines.clear();
        QSignalSpy redraws(bar(), &StatusBarWidget::wifiChanged);
        QVERIFY(m_bus.bus.setNmProperty(path, iface, QStringLiteral("State"), 10u));
        // A poll that finds no change leaves no trace to wait for, so the test lets a fixed time
        // pass that is long enough for polls to happen.
        QTest::qWait(4500);
        QCOMPARE(redraws.size(), 0);
        for (const auto &line : lines)
            QVERIFY2(!line.at(0).toString().startsWith(QLatin1String("###########")),
                qPrintable(line.at(0).toString()));
        // Back to the connected state, so that the tests after this one find the indicator green
        // again.
        QVERIFY(m_bus.bus.setNmProperty(path, iface, QStringLiteral("State"), 70u));
        QTRY_COMPARE_WITH_TIMEOUT(bar()->wifiState(), int(StatusState::Good), Ui::Wait::service);
    }

    void measuringModes_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("weight"); // empty: the picture instead
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("litDots");
        QTest::addColumn<QColor>("colour");
        const QColor orange = QColor::fromRgba(0xFFFF8A00);
        const QString standing = QStringLiteral("Continue standing on the scale");
        // The weight is rounded to two decimals and padded to them: 72.456 shows as 72.46, and 70
        // as 70.00.
        QTest::newRow("in progress, kg") << "72.456 1 0 1 0"
                                         << "Measuring" << standing << "72.46"
                                         << "Kg" << 0 << orange;
        QTest::newRow("feet off the electrodes") << "70 1 65533 1 0"
                                                 << "Invalid Contact"
                                                 << "Place both feet directly on the electrodes"
                                                 << ""
                                                 << "Kg" << 0 << QColor::fromRgba(0xFFFF0000);
        // The contact value counts only while a reading is in progress. With that flag at 0 the
        // same 65533 leaves the ordinary text and the weight in place.
        QTest::newRow("feet off, not in progress") << "70 0 65533 0 0"
                                                   << "Measuring" << standing << "70.00"
                                                   << "Lbs" << 0 << orange;
        // The complete flag too needs the in-progress flag: alone it neither changes the heading
        // nor lights the dots.
        QTest::newRow("complete, not in progress") << "70 1 0 0 1"
                                                   << "Measuring" << standing << "70.00"
                                                   << "Kg" << 0 << orange;
        QTest::newRow("unit code 2") << "65.5 2 0 1 0"
                                     << "Measuring" << standing << "65.50"
                                     << "??" << 0 << orange;
        QTest::newRow("complete") << "81.2 1 0 1 1"
                                  << "Reading Complete"
                                  << ""
                                  << "81.20"
                                  << "Kg" << 5 << QColor::fromRgba(0xFF6BD301);
    }

    void measuringModes()
    {
        QFETCH(QString, reading);
        QFETCH(QString, heading);
        QFETCH(QString, text);
        QFETCH(QString, weight);
        QFETCH(QString, unit);
        QFETCH(int, litDots);
        QFETCH(QColor, colour);
        QVERIFY(openDialog());
        // No reading has come since this dialog opened, so it must show the whoops view and
        // nothing left over from the row before.
        QVERIFY(Ui::find(m_window, QStringLiteral("measuringWhoops")));
        QVERIFY(!Ui::find(m_window, QStringLiteral("measuringContent")));

        m_bus.devsim(QStringLiteral("scale-data ") + reading);
        // Only the switch to the content is waited for. The texts below come from the same
        // reading, so they must be right as soon as the content shows.
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("measuringContent")));
        QVERIFY(!Ui::find(m_window, QStringLiteral("measuringWhoops")));
        QCOMPARE(Ui::text(m_window, QStringLiteral("measuringHeading")), heading);
        QCOMPARE(Ui::text(m_window, QStringLiteral("measuringText")), text);
        if (weight.isEmpty()) {
            QVERIFY(Ui::find(m_window, QStringLiteral("invalidContactImage")));
            QTRY_COMPARE(Ui::find(m_window, QStringLiteral("invalidContactImage"))
                             ->property("status")
                             .toInt(),
                1); // Image.Ready
            QVERIFY(!Ui::find(m_window, QStringLiteral("measuringWeight")));
        } else {
            QVERIFY(!Ui::find(m_window, QStringLiteral("invalidContactImage")));
            QCOMPARE(Ui::text(m_window, QStringLiteral("measuringWeight")), weight);
            QCOMPARE(Ui::text(m_window, QStringLiteral("measuringUnit")), unit);
        }
        QTRY_COMPARE(
            pixelAt(Ui::find(m_window, QStringLiteral("measuringHeadingBox")), 0.5, 0.08), colour);
        for (int i = 0; i < 5; ++i) {
            // Dots 0 to litDots - 1 have the heading's colour and the others are grey: 5 lights
            // them all, 0 lights none.
            const QColor dot = Ui::find(m_window, QStringLiteral("loadingDot%1").arg(i))
                                   ->property("dotColour")
                                   .value<QColor>();
            QCOMPARE(dot, i < litDots ? colour : QColor::fromRgba(0xFFC4C4C4));
        }
        // The row's name becomes part of the file name, without spaces and commas: "in progress,
        // kg" gives dialog-in-progress-kg.
        screenshot(QStringLiteral("dialog-")
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('-'))
                  .remove(QLatin1Char(',')));
        calmScale();
    }

    void errorShowsWhoopsUntilNextReading()
    {
        QVERIFY(openDialog());
        m_bus.devsim(QStringLiteral("scale-data 70 1 0 1 0"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("measuringContent")));
        // A reading that cannot be decoded must take the last good weight off the screen, so that
        // it is not mistaken for a current one.
        m_bus.devsim(QStringLiteral("wrong-signature ScaleData"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("measuringWhoops")));
        QVERIFY(!Ui::find(m_window, QStringLiteral("measuringContent")));
        screenshot(QStringLiteral("dialog-whoops"));
        m_bus.devsim(QStringLiteral("scale-data 71 1 0 1 0"));
        QTRY_COMPARE(
            Ui::text(m_window, QStringLiteral("measuringWeight")), QStringLiteral("71.00"));
        calmScale();
    }

    // Real one-second ticks: the count grows only while a reading is under way, shows at the
    // next reading (not at the tick), stops at four of five, and a complete reading lights all
    // five. Each next reading is sent once the dialog has counted a tick, so no sample of the
    // ticks can be missed or doubled on a loaded machine.
    void dotsFollowProgress()
    {
        // The spy has to exist before the dialog opens, because the signal's first argument is the
        // only way the test gets at the dialog object. value(0) yields an empty value if nothing
        // was emitted, which the QVERIFY below then catches.
        QSignalSpy opened(bar(), &StatusBarWidget::measuringDialogOpened);
        QVERIFY(openDialog());
        auto *dialog
            = qobject_cast<MeasuringWeightDialog *>(opened.value(0).value(0).value<QObject *>());
        QVERIFY(dialog);
        // The number of dots on screen, as opposed to dialog->progress(), which is the running
        // count behind them. The test is about the difference between the two.
        auto shownDots = [&] {
            return Ui::find(m_window, QStringLiteral("loadingDots"))->property("count").toInt();
        };

        m_bus.devsim(QStringLiteral("scale-data 70 1 0 0 0"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("loadingDots")));
        // Long enough for two ticks of one second. The reading has its in-progress flag at 0, so
        // neither may be counted.
        QTest::qWait(2300);
        QCOMPARE(dialog->progress(), 0);
        // The screen takes over the count only with a reading, so a second one is needed to show
        // that the dots are still at 0. Its different weight tells when it has arrived.
        m_bus.devsim(QStringLiteral("scale-data 70.5 1 0 0 0"));
        QTRY_COMPARE(
            Ui::text(m_window, QStringLiteral("measuringWeight")), QStringLiteral("70.50"));
        QCOMPARE(shownDots(), 0);

        QList<int> seen;
        // Sends 71 to 76 kg, each with its own weight so that its arrival can be seen. With one
        // tick between readings the dots go 0, 1, 2, 3, 4, 4. From four on the count stands still,
        // so there is no tick left to wait for.
        for (int i = 0; i < 6; ++i) {
            m_bus.devsim(QStringLiteral("scale-data %1 1 0 1 0").arg(71 + i));
            QTRY_COMPARE(Ui::text(m_window, QStringLiteral("measuringWeight")),
                QStringLiteral("%1.00").arg(71 + i));
            seen.append(shownDots());
            QCOMPARE(seen.last(), dialog->progress());
            if (dialog->progress() < 4) {
                const int counted = dialog->progress();
                QTRY_VERIFY_WITH_TIMEOUT(dialog->progress() > counted, Ui::Wait::service);
                // Counted, but shown only at the next reading.
                QCOMPARE(shownDots(), seen.last());
            }
        }
        // On a slow machine more than one tick may fall between two readings, so the steps may be
        // larger than one. A repeated count is accepted only at four.
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] > seen[i - 1] || seen[i] == 4,
                qPrintable(QStringLiteral("reading %1 of %2").arg(i).arg(seen.size())));
        QCOMPARE(seen.last(), 4);
        screenshot(QStringLiteral("dialog-four-dots"));
        m_bus.devsim(QStringLiteral("scale-data 90 1 0 1 1"));
        QTRY_COMPARE(shownDots(), 5);
        screenshot(QStringLiteral("dialog-complete"));
        calmScale();
    }

    // The close falls due a fixed time after the first complete reading, not the last: a marker
    // timer of that length, started once the first is shown and before the second is sent,
    // finds the dialog closed. The second must come while the dialog is open; on a machine too
    // loaded for that the time is made longer and the case run again.
    void completeClosesOnceAfterTheFirst()
    {
        QSignalSpy opened(bar(), &StatusBarWidget::measuringDialogOpened);
        int autoClose = 1000;
        // Tries 1000, 1450 and 1900 ms; the next step would be 2350, which the check below
        // refuses, so there are three tries at most.
        for (;; autoClose += 450) {
            // Below 2 s, where Qt's timers are precise and fire in the order they fall due.
            QVERIFY2(autoClose < 2000, "the second reading never came while the dialog was open");
            // The timings are static and belong to the class, not to one dialog, so they are set
            // before the dialog opens and put back at the end.
            MeasuringWeightDialog::setTimings(1000, autoClose);
            // Forgets the dialog of an earlier try, so that entry 0 is the one opened now.
            opened.clear();
            QVERIFY(openDialog());
            QSignalSpy closed(opened.at(0).at(0).value<QObject *>(), SIGNAL(closed()));
            m_bus.devsim(QStringLiteral("scale-data 80 1 0 1 1"));
            QTRY_COMPARE(Ui::text(m_window, QStringLiteral("measuringHeading")),
                QStringLiteral("Reading Complete"));
            QTimer marker;
            marker.setSingleShot(true);
            marker.setTimerType(Qt::PreciseTimer);
            QSignalSpy markerFired(&marker, &QTimer::timeout);
            marker.start(autoClose);
            m_bus.devsim(QStringLiteral("scale-data 81 1 0 1 1"));
            // Either outcome ends the wait. If the dialog closed before the second reading was
            // shown, this try proves nothing about which reading counts, and the loop goes on with
            // a longer time.
            QTRY_VERIFY(closed.size() == 1
                || Ui::text(m_window, QStringLiteral("measuringWeight"))
                    == QStringLiteral("81.00"));
            if (closed.size() == 1) {
                calmScale();
                continue;
            }
            // wait returns false when the timer fired before the call, so the spy's count is
            // looked at as well.
            QVERIFY(markerFired.wait(60000) || markerFired.size() == 1);
            QCOMPARE(closed.size(), 1);
            QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("measuringDialog")));
            break;
        }

        // The scale still says transmitting: its next report opens a new dialog, which the
        // second reading's pending close (due before a timer started now) leaves alone.
        QVERIFY(openDialog());
        // The list was cleared at the start of the last try, so it holds that try's dialog and the
        // one just opened.
        QCOMPARE(opened.size(), 2);
        QVERIFY(timersOfRan(autoClose));
        QVERIFY(Ui::find(m_window, QStringLiteral("measuringDialog")));
        // With 20 s the dialogs of other tests stay open while they are being examined.
        MeasuringWeightDialog::setTimings(1000, 20000);
        calmScale();
    }

    void tapOutsideBeforeTheAutomaticClose()
    {
        // A short time, so that the close still pending after the tap falls due while the test is
        // watching.
        MeasuringWeightDialog::setTimings(1000, 1000);
        QSignalSpy opened(bar(), &StatusBarWidget::measuringDialogOpened);
        QVERIFY(openDialog());
        m_bus.devsim(QStringLiteral("scale-data 80 1 0 1 1"));
        QTRY_COMPARE(Ui::text(m_window, QStringLiteral("measuringHeading")),
            QStringLiteral("Reading Complete"));
        Ui::tapAt(m_window, QPointF(5, 5));
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("measuringDialog")));
        QVERIFY(!bar()->dialogOpen());
        m_bus.devsim(QStringLiteral("scale-health 1"));
        // The closed dialog's pending close falls due and the status reaches the bar.
        QVERIFY(caughtUp());
        QVERIFY(timersOfRan(1000));
        // Neither the late close nor the calm status may have opened another dialog.
        QCOMPARE(opened.size(), 1);
        MeasuringWeightDialog::setTimings(1000, 20000);
        calmScale();
    }

    void oneDialogWhileTransmitting()
    {
        QSignalSpy opened(bar(), &StatusBarWidget::measuringDialogOpened);
        QVERIFY(openDialog());
        m_bus.devsim(QStringLiteral("scale-health 3"));
        m_bus.devsim(QStringLiteral("scale-health 3"));
        // The order of these two waits matters. The first makes sure the reports have reached the
        // page, the second that anything they posted has run; the other way round, a dialog posted
        // by a late report could be overlooked.
        QVERIFY(caughtUp());
        QVERIFY(postedWorkRan()); // a dialog opens on the next turn of the event loop
        QCOMPARE(opened.size(), 1);
        Ui::tapAt(m_window, QPointF(5, 5));
        QTRY_VERIFY(!bar()->dialogOpen());
        // Closing does not reopen by itself; the next transmitting report does.
        QVERIFY(caughtUp());
        QVERIFY(postedWorkRan());
        QCOMPARE(opened.size(), 1);
        QVERIFY(openDialog());
        // Exactly one more than before the tap: the report sent by openDialog opened it, not the
        // closing.
        QCOMPARE(opened.size(), 2);
        calmScale();
    }

    void opensOverTheSettingsPopup()
    {
        QMetaObject::invokeMethod(m_window->property("settings").value<QObject *>(), "open");
        // A Popup is not itself an item in the scene, so its `opened` property counts as well as
        // finding it by name.
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("settingsStandIn"))
            || m_window->property("settings").value<QObject *>()->property("opened").toBool());
        QVERIFY(openDialog());
        m_bus.devsim(QStringLiteral("scale-data 75 1 0 1 0"));
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("measuringContent")));
        // The heading box is drawn on top of everything: its colour shows, not the settings'.
        QTRY_COMPARE(pixelAt(Ui::find(m_window, QStringLiteral("measuringHeadingBox")), 0.5, 0.08),
            QColor::fromRgba(0xFFFF8A00));
        screenshot(QStringLiteral("dialog-over-settings"));
        calmScale();
        // The popup is modal and the window is shared, so it would stand in the way of the taps in
        // later tests.
        QMetaObject::invokeMethod(m_window->property("settings").value<QObject *>(), "close");
    }

    void weighInPrompt()
    {
        // Fixes the zone that Qt::LocalTime refers to, so that the dates below do not depend on
        // the machine. tzset makes the C library read the new value.
        qputenv("TZ", "Europe/London");
        ::tzset();
        // The weigh-in writes its next time to the preferences; this keeps them in a directory of
        // the test's own.
        TempHome home;
        const QDateTime now(QDate(2023, 2, 28), QTime(21, 0), Qt::LocalTime);
        Clock::instance()->freezeAt(now);
        auto *weighIn = m_window->property("weighIn").value<WeighIn *>();
        QSignalSpy cleared(weighIn, &WeighIn::weighDueCleared);

        weighIn->startWeigh();
        QTRY_VERIFY(Ui::find(m_window, QStringLiteral("continueButton")));
        QCOMPARE(
            Ui::text(m_window, QStringLiteral("dialogTitle")), QStringLiteral("Step on Scale"));
        QCOMPARE(Ui::text(m_window, QStringLiteral("dialogText")),
            QStringLiteral("Kindly step on the connected scale so we can collect your weight and "
                           "composition"));
        screenshot(QStringLiteral("weigh-in-prompt"));
        Ui::tapAt(m_window, QPointF(5, 5));
        // A tap outside must do nothing, which cannot be waited for, so a wrongly closing prompt
        // gets 200 ms to disappear.
        QTest::qWait(200);
        QVERIFY(Ui::find(m_window, QStringLiteral("continueButton")));

        QQuickItem *button = Ui::find(m_window, QStringLiteral("continueButton"));
        Ui::tap(m_window, button);
        QTRY_VERIFY(!Ui::find(m_window, QStringLiteral("continueButton")));
        QCOMPARE(cleared.size(), 1);
        const qint64 stored = QJsonDocument::fromJson(home.readPrefs())
                                  .object()
                                  .value(QStringLiteral("measure_weight_at"))
                                  .toInteger();
        // The next weigh-in is four days after the frozen time, at the same hour: 28 February 2023
        // has one day left to 1 March, so it falls on 4 March.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(stored),
            QDateTime(QDate(2023, 3, 4), QTime(21, 0), Qt::LocalTime));
        // The clock is shared by the whole program, and the later tests need real time again.
        Clock::instance()->reset();
    }

    // The scale goes away (lost) or stops measuring (idle: stepped off early) in the middle of a
    // weigh-in: the dialog says which, in its own words, and closes by itself, and the weigh-in
    // stays due as it was before "Continue". After a complete reading the same report changes
    // nothing.
    void scaleGoneMidWeighIn_data()
    {
        QTest::addColumn<QString>("health");
        QTest::addColumn<bool>("completeFirst");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("text");
        QTest::newRow("lost") << "scale-health 2" << false << "Scale Disconnected"
                              << "The scale disconnected before the reading was complete";
        QTest::newRow("idle") << "scale-health 1" << false << "Reading Incomplete"
                              << "Step on the scale again and stay on until the dots are full";
        // This row's empty text is not compared: after a complete reading only the heading is
        // checked.
        QTest::newRow("idle after a complete reading")
            << "scale-health 1" << true << "Reading Complete"
            << "";
    }
    void scaleGoneMidWeighIn()
    {
        QFETCH(QString, health);
        QFETCH(bool, completeFirst);
        QFETCH(QString, heading);
        QFETCH(QString, text);
        TempHome home;
        // Short closing times let the dialog go away by itself within the test, after a complete
        // reading as well as after a broken-off one.
        MeasuringWeightDialog::setTimings(1000, 800, 800);
        auto *store = PreferencesStore::instance();
        // One minute in the past, so the weigh-in is due when the test begins.
        const qint64 due = Clock::instance()->nowMs() - 60000;
        store->setValue(Schedule::measureWeightAt, due);
        auto *weighIn = m_window->property("weighIn").value<WeighIn *>();
        QSignalSpy reached(weighIn, &WeighIn::weighDueReached);
        // Confirms without going through the prompt. This moves the stored time ahead to `next`,
        // and the test later checks whether that move was kept or taken back.
        weighIn->confirm();
        const qint64 next = *store->timeValue(Schedule::measureWeightAt);
        QVERIFY(next > due);

        QSignalSpy opened(bar(), &StatusBarWidget::measuringDialogOpened);
        QVERIFY(openDialog());
        m_bus.devsim(completeFirst ? QStringLiteral("scale-data 70 1 0 1 1")
                                   : QStringLiteral("scale-data 70 1 0 1 0"));
        QTRY_COMPARE(
            Ui::text(m_window, QStringLiteral("measuringWeight")), QStringLiteral("70.00"));
        m_bus.devsim(health);
        if (completeFirst) {
            // Nothing is expected to change on screen in this row, so the test waits until the
            // report has certainly been handled before it looks at the heading.
            QVERIFY(caughtUp());
            QCOMPARE(Ui::text(m_window, QStringLiteral("measuringHeading")), heading);
        } else {
            QTRY_COMPARE(Ui::text(m_window, QStringLiteral("measuringHeading")), heading);
            QCOMPARE(Ui::text(m_window, QStringLiteral("measuringText")), text);
            QVERIFY(!Ui::find(m_window, QStringLiteral("measuringWeight")));
            screenshot(QStringLiteral("dialog-scale-") + health.section(QLatin1Char(' '), 1));
            // A late reading does not bring the dots back.
            m_bus.devsim(QStringLiteral("scale-data 71 1 0 1 0"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            !Ui::find(m_window, QStringLiteral("measuringDialog")), Ui::Wait::service);
        QTRY_VERIFY(!bar()->dialogOpen());
        // The bar's weighInEnded signal reaches the weigh-in through the Connections element in
        // the window's QML. A weight that was taken keeps the new time; otherwise the old one
        // returns, a minute in the past, and weighDueReached is emitted once.
        QCOMPARE(*store->timeValue(Schedule::measureWeightAt), completeFirst ? next : due);
        QCOMPARE(reached.size(), completeFirst ? 0 : 1);
        // The late reading must not have opened a second dialog.
        QCOMPARE(opened.size(), 1);
        MeasuringWeightDialog::setTimings(1000, 20000);
        calmScale();
    }

    // A QML caller that is destroyed before the reply arrives runs no JavaScript; one that is
    // still there gets its reply.
    void replyAfterTheQmlCallerIsGone()
    {
        // The simulator leaves the held calls unanswered until `release`, which gives the test
        // time to destroy a caller while its replies are outstanding.
        m_bus.devsim(QStringLiteral("hold PairScale"));
        m_bus.devsim(QStringLiteral("hold UnpairBiosensor"));
        QQmlComponent component(&m_engine);
        component.setData(R"(
import QtQml
import Tavra.Devices
QtObject {
    id: caller
    property string label
    function start(pairSink, unpairSink) {
        // Each callback records that it ran before it touches its caller.
        TavraConnManager.callPairScale(caller, "C4:7C:8D:6A:10:01", function (r) {
            pairSink.objectName = "ran";
            pairSink.objectName = caller.label + " " + r.ok + " " + r.value;
        });
        TavraConnManager.callUnpairBiosensor(caller, function (r) {
            unpairSink.objectName = "ran";
            unpairSink.objectName = caller.label + " " + r.ok + " " + r.value;
        });
    }
}
)",
            QUrl());
        // Plain objects that serve as notepads: a callback writes to objectName, so an empty name
        // afterwards means that it never ran. They belong to the test and outlive both callers.
        QObject goneSinks[2];
        QObject keptSinks[2];
        std::unique_ptr<QObject> gone(component.create());
        std::unique_ptr<QObject> kept(component.create());
        QVERIFY2(gone && kept, qPrintable(component.errorString()));
        gone->setProperty("label", QStringLiteral("gone"));
        kept->setProperty("label", QStringLiteral("kept"));
        // Functions written in QML without parameter types take QVariant arguments, so the sinks
        // are wrapped in them.
        QMetaObject::invokeMethod(gone.get(), "start",
            Q_ARG(QVariant, QVariant::fromValue(&goneSinks[0])),
            Q_ARG(QVariant, QVariant::fromValue(&goneSinks[1])));
        QMetaObject::invokeMethod(kept.get(), "start",
            Q_ARG(QVariant, QVariant::fromValue(&keptSinks[0])),
            Q_ARG(QVariant, QVariant::fromValue(&keptSinks[1])));
        // Both calls of each kind, one from each caller, must have reached the simulator before a
        // caller is destroyed. Otherwise the test would not be about a late reply.
        QTRY_COMPARE(m_bus.devsim(QStringLiteral("calls PairScale")), QStringLiteral("ok 2"));
        QTRY_COMPARE(m_bus.devsim(QStringLiteral("calls UnpairBiosensor")), QStringLiteral("ok 2"));

        gone.reset();
        // Two methods called by two callers make four held replies, which are all let go here.
        QCOMPARE(m_bus.devsim(QStringLiteral("release")), QStringLiteral("ok 4"));
        // The label, the reply's ok and its value, joined by the callback: the caller could still
        // be read when the reply came.
        QTRY_COMPARE(keptSinks[0].objectName(), QStringLiteral("kept true true"));
        QTRY_COMPARE(keptSinks[1].objectName(), QStringLiteral("kept true true"));
        // The gone caller's replies have arrived too (they were answered first); a later call's
        // answer shows they have been dispatched.
        QVERIFY(caughtUp());
        QCOMPARE(goneSinks[0].objectName(), QString());
        QCOMPARE(goneSinks[1].objectName(), QString());
    }

    void cleanupTestCase()
    {
        m_engine.clearComponentCache();
        // The window is destroyed while the bus is still running, so the page is gone before its
        // services stop.
        qDeleteAll(m_engine.rootObjects());
        m_bus.stopAll();
    }

private:
    // Declared before the engine and therefore destroyed after it, since members are destroyed in
    // reverse order.
    DevicesBus m_bus;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

QTEST_MAIN(TestDevicesUi)
#include "tst_devices_ui.moc"
