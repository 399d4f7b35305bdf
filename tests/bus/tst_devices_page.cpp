#include "comtavraconnectivitymanager.h"
#include "devicesbus.h"
#include "deviceswidget.h"
#include "diagnostics.h"
#include "knobguard.h"
#include "printedlines.h"
#include "timersran.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using DeviceType = DevicesWidget::DeviceType;
using View = DevicesWidget::View;

// The devices page's state against the simulator on a private bus: what the page shows for the
// records it receives, and what it sends.
class TestDevicesPage : public QObject
{
    Q_OBJECT

    static ComTavraConnectivityManager *proxy() { return ComTavraConnectivityManager::instance(); }

    static bool isScale(DeviceType type) { return type == DeviceType::Scale; }
    static QString health(DeviceType type, int value)
    {
        return (isScale(type) ? QStringLiteral("scale-health %1")
                              : QStringLiteral("biosensor-health %1"))
            .arg(value);
    }
    static QString lists(DeviceType type, int count)
    {
        return (isScale(type) ? QStringLiteral("scales %1") : QStringLiteral("biosensors %1"))
            .arg(count);
    }
    static QString pairMember(DeviceType type)
    {
        return isScale(type) ? QStringLiteral("PairScale") : QStringLiteral("PairBiosensor");
    }
    static QString unpairMember(DeviceType type)
    {
        return isScale(type) ? QStringLiteral("UnpairScale") : QStringLiteral("UnpairBiosensor");
    }
    // A paired and an unpaired status of each kind.
    static int paired(DeviceType type) { return isScale(type) ? 5 : 7; }
    static int unpaired(DeviceType type) { return isScale(type) ? 4 : 6; }

    std::unique_ptr<DevicesWidget> open(DeviceType type)
    {
        auto widget = std::make_unique<DevicesWidget>(type, proxy());
        widget->start();
        return widget;
    }

    int calls(const QString &member) const
    {
        return m_bus.devsim(QStringLiteral("calls ") + member).mid(3).toInt();
    }

    // The page on the list view of two devices.
    bool onList(DevicesWidget &w, DeviceType type)
    {
        m_bus.devsim(health(type, unpaired(type)));
        m_bus.devsim(lists(type, 2));
        return QTest::qWaitFor(
            [&] { return w.view() == View::List && w.availableDevices().size() == 2; }, 5000);
    }

    bool onPaired(DevicesWidget &w, DeviceType type)
    {
        m_bus.devsim(health(type, paired(type)));
        return QTest::qWaitFor([&] { return w.view() == View::Paired; }, 5000);
    }

    static bool caughtUp() { return DevicesBus::caughtUp(proxy()); }

    static void kinds()
    {
        QTest::addColumn<DeviceType>("type");
        QTest::newRow("scale") << DeviceType::Scale;
        QTest::newRow("biosensor") << DeviceType::Biosensor;
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start()); }

    void init() { QVERIFY(m_bus.startDevsim()); }

    void placeholderUntilARecordAfterOpening_data() { kinds(); }
    void placeholderUntilARecordAfterOpening()
    {
        QFETCH(DeviceType, type);
        // What the service said before the page opened is not replayed.
        auto before = open(type);
        m_bus.devsim(QStringLiteral("publish"));
        QTRY_COMPARE(before->view(), View::Paired);
        before.reset();

        auto w = open(type);
        QCOMPARE(w->deviceIcon(),
            isScale(type) ? QStringLiteral("monitor_weight") : QStringLiteral("watch"));
        QVERIFY(caughtUp());
        QCOMPARE(w->view(), View::Placeholder);
        m_bus.devsim(lists(type, 2));
        QTRY_COMPARE(w->view(), View::List);
        QCOMPARE(w->availableDevices().at(0).name,
            isScale(type) ? QStringLiteral("Tavra Scale S1") : QStringLiteral("Tavra Watch W1"));
        m_bus.devsim(health(type, paired(type)));
        QTRY_COMPARE(w->view(), View::Paired);
        QCOMPARE(w->pairedTitle(),
            isScale(type) ? QStringLiteral("DodU Scale") : QStringLiteral("BioSensor"));
        const QVariantMap status = w->pairedStatusRows().value(0).toMap();
        QCOMPARE(status.value(QStringLiteral("first")).toString(), QStringLiteral("Status"));
        QCOMPARE(status.value(QStringLiteral("second"))
                     .toMap()
                     .value(QStringLiteral("second"))
                     .toString(),
            QStringLiteral("Connected"));
    }

    // Which health statuses show the paired view, each from the opposite view.
    void healthChoosesTheView_data()
    {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("pairedView");
        const struct
        {
            DeviceType type;
            const char *name;
            int status;
            bool paired;
        } rows[] = {
            { DeviceType::Scale, "unint", 0, false },
            { DeviceType::Scale, "idle", 1, true },
            { DeviceType::Scale, "deviceLost", 2, false },
            { DeviceType::Scale, "transmitting", 3, true },
            { DeviceType::Scale, "unpaired", 4, false },
            { DeviceType::Scale, "paired", 5, true },
            { DeviceType::Scale, "past the list", 9, false },
            { DeviceType::Biosensor, "connected", 0, true },
            { DeviceType::Biosensor, "pairing", 1, false },
            { DeviceType::Biosensor, "disconnecting", 2, false },
            { DeviceType::Biosensor, "transmitting", 3, true },
            { DeviceType::Biosensor, "idle", 4, true },
            { DeviceType::Biosensor, "reconnecting", 5, false },
            { DeviceType::Biosensor, "unpaired", 6, false },
            { DeviceType::Biosensor, "paired", 7, true },
            { DeviceType::Biosensor, "deviceLost", 8, false },
        };
        for (const auto &row : rows)
            QTest::addRow("%s %s", isScale(row.type) ? "scale" : "biosensor", row.name)
                << row.type << row.status << row.paired;
    }

    void healthChoosesTheView()
    {
        QFETCH(DeviceType, type);
        QFETCH(int, status);
        QFETCH(bool, pairedView);
        auto w = open(type);
        if (pairedView)
            QVERIFY(onList(*w, type));
        else
            QVERIFY(onPaired(*w, type));
        m_bus.devsim(health(type, status));
        QTRY_COMPARE(w->view(), pairedView ? View::Paired : View::Placeholder);
    }

    void connectSendsTheRowsAddress_data() { kinds(); }
    void connectSendsTheRowsAddress()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("hold ") + pairMember(type));
        const QStringList lines = printedDuring([&] {
            w->connectDevice(1);
            QTRY_COMPARE(calls(pairMember(type)), 1);
        });
        QCOMPARE(w->connectingIndex(), 1);
        const QString address = w->availableDevices().at(1).address;
        // The service got row 1's address, not its neighbour's.
        QCOMPARE(m_bus.devsim(QStringLiteral("last-call ") + pairMember(type)),
            QStringLiteral("ok ") + address);
        if (isScale(type))
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('|'))));
        else
            QCOMPARE(lines, QStringList { QStringLiteral("##### pairing: ") + address });

        // A second tap while connecting does nothing (sends nothing: the call count is read
        // after the service has answered a later request).
        w->connectDevice(0);
        m_bus.devsim(QStringLiteral("publish"));
        QCOMPARE(calls(pairMember(type)), 1);
        QCOMPARE(w->connectingIndex(), 1);

        // The reply's value is not used: the index stays until a paired status arrives.
        m_bus.devsim(QStringLiteral("release"));
        QTRY_COMPARE(w->view(), View::Paired);
        QCOMPARE(w->connectingIndex(), -1);
    }

    // A pairing that cannot complete frees the list and says so in plain words: an error
    // reply, or no paired status within the timeout (here shortened), also after a reply of
    // false.
    void pairingWithoutSuccess_data()
    {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<QString>("scenario");
        for (DeviceType type : { DeviceType::Scale, DeviceType::Biosensor }) {
            const char *kind = isScale(type) ? "scale" : "biosensor";
            QTest::addRow("%s error reply", kind) << type << "refuse";
            QTest::addRow("%s no reply", kind) << type << "drop";
            QTest::addRow("%s reply false, then nothing", kind) << type << "false";
        }
    }

    void pairingWithoutSuccess()
    {
        QFETCH(DeviceType, type);
        QFETCH(QString, scenario);
        // Only the row without any answer waits for the timeout; the others must be freed by
        // their reply.
        KnobGuard timeout(&DevicesWidget::setPairingTimeoutMs, DevicesWidget::pairingTimeoutMs(),
            scenario == QLatin1String("refuse") ? 120000 : 600);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("periodic off"));
        QSignalSpy snack(w.get(), &DevicesWidget::snackBar);
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        if (scenario == QLatin1String("refuse"))
            m_bus.devsim(QStringLiteral("refuse ") + pairMember(type));
        else if (scenario == QLatin1String("false"))
            m_bus.devsim(QStringLiteral("decline ") + pairMember(type));
        else
            m_bus.devsim(QStringLiteral("hold ") + pairMember(type));
        w->connectDevice(0);
        QVERIFY(w->isConnecting());
        QTRY_COMPARE(calls(pairMember(type)), 1);
        if (scenario == QLatin1String("drop"))
            m_bus.devsim(QStringLiteral("drop"));
        QTRY_VERIFY(!w->isConnecting());
        QCOMPARE(w->connectingIndex(), -1);
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QStringLiteral("Pairing did not complete"));
        // The raw reason goes to the diagnostic line only.
        QStringList printed;
        for (const QList<QVariant> &line : lines)
            printed << line.at(0).toString();
        QVERIFY2(printed.filter(QStringLiteral(" failed: ")).size() == 1,
            qPrintable(printed.join(QLatin1Char('|'))));
        if (scenario == QLatin1String("refuse"))
            QVERIFY(printed.join(QLatin1Char('|'))
                        .contains(QLatin1String("com.Tavra.Connectivity.Error.PairingFailed")));
        m_bus.devsim(QStringLiteral("accept ") + pairMember(type));
        // The list works again.
        QTRY_COMPARE(w->availableDevices().size(), 2);
        w->connectDevice(1);
        QVERIFY(w->isConnecting());
        QCOMPARE(w->connectingIndex(), 1);
        m_bus.devsim(QStringLiteral("drop"));
    }

    // The reply's value does not decide a pairing: a service that answers false and then reports
    // the device paired gets the paired view, with nothing said about a failure, and no row
    // takes a second tap meanwhile. The false is written down.
    void pairingAnsweredFalseThenPaired_data() { kinds(); }
    void pairingAnsweredFalseThenPaired()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("periodic off"));
        QSignalSpy snack(w.get(), &DevicesWidget::snackBar);
        m_bus.devsim(QStringLiteral("decline ") + pairMember(type));
        const QString address = w->availableDevices().at(0).address;
        const QStringList lines = printedDuring([&] {
            w->connectDevice(0);
            QTRY_COMPARE(calls(pairMember(type)), 1);
            QVERIFY(caughtUp());
        });
        QVERIFY2(lines.contains(QStringLiteral("pairing %1: the service answered false; waiting "
                                               "for its health signal")
                                    .arg(address)),
            qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(w->isConnecting());
        QCOMPARE(w->connectingAddress(), address);
        w->connectDevice(1);
        m_bus.devsim(QStringLiteral("publish"));
        QCOMPARE(calls(pairMember(type)), 1);
        m_bus.devsim(health(type, paired(type)));
        QTRY_COMPARE(w->view(), View::Paired);
        QVERIFY(!w->isConnecting());
        QCOMPARE(snack.size(), 0);
        m_bus.devsim(QStringLiteral("accept ") + pairMember(type));
    }

    // A record that reorders the list while a pairing runs: the mark stays on the device.
    void connectingMarkFollowsTheDevice_data() { kinds(); }
    void connectingMarkFollowsTheDevice()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("hold ") + pairMember(type));
        const QString address = w->availableDevices().at(0).address;
        w->connectDevice(0);
        QCOMPARE(w->connectingAddress(), address);
        m_bus.devsim(QStringLiteral("order reversed"));
        QTRY_COMPARE(w->availableDevices().at(1).address, address);
        QCOMPARE(w->connectingIndex(), 1);
        DeviceListModel *model = w->deviceModel();
        QVERIFY(model->data(model->index(1), DeviceListModel::ConnectingRole).toBool());
        QVERIFY(!model->data(model->index(0), DeviceListModel::ConnectingRole).toBool());
        m_bus.devsim(QStringLiteral("order normal"));
        m_bus.devsim(QStringLiteral("drop"));
    }

    // While the list is held (a finger on it) a new record waits: the rows keep their order and
    // the pressed device can be paired where it is. Let go, the latest record is taken on the
    // next turn of the event loop, not while the release is still being handled.
    void heldListTakesRecordsAfterRelease_data() { kinds(); }
    void heldListTakesRecordsAfterRelease()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("hold ") + pairMember(type));
        const QList<DeviceListElement> before = w->availableDevices();
        w->setListHeld(true);
        m_bus.devsim(QStringLiteral("order reversed"));
        QVERIFY(caughtUp());
        QCOMPARE(w->availableDevices(), before);
        w->connectAddress(before.at(0).address);
        QTRY_COMPARE(calls(pairMember(type)), 1);
        QCOMPARE(m_bus.devsim(QStringLiteral("last-call ") + pairMember(type)),
            QStringLiteral("ok ") + before.at(0).address);
        w->setListHeld(false);
        QCOMPARE(w->availableDevices(), before);
        QTRY_COMPARE(w->availableDevices().at(1).address, before.at(0).address);
        QCOMPARE(w->connectingIndex(), 1);
        m_bus.devsim(QStringLiteral("order normal"));
        m_bus.devsim(QStringLiteral("drop"));
    }

    void disconnectTwiceSendsTwoCalls_data() { kinds(); }
    void disconnectTwiceSendsTwoCalls()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onPaired(*w, type));
        m_bus.devsim(QStringLiteral("hold ") + unpairMember(type));
        w->disconnectDevice();
        QVERIFY(w->unpairing());
        w->disconnectDevice();
        QTRY_COMPARE(calls(unpairMember(type)), 2);
        QVERIFY(w->unpairing());
        QCOMPARE(w->view(), View::Paired);
        // 3 s (here shortened) after the reply the mark and the paired view go.
        m_bus.devsim(QStringLiteral("periodic off"));
        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY(!w->unpairing());
        QVERIFY(!w->hasPairedDevice());
    }

    // A failed unpairing frees the button and says so: an error reply (the service restarting),
    // or no answer within the pairing's time limit (here shortened). The paired view stays until
    // a health record removes it.
    void failedUnpairingClearsTheMark_data()
    {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<QString>("scenario");
        for (DeviceType type : { DeviceType::Scale, DeviceType::Biosensor }) {
            const char *kind = isScale(type) ? "scale" : "biosensor";
            QTest::addRow("%s error reply", kind) << type << "refuse";
            QTest::addRow("%s no reply", kind) << type << "hold";
        }
    }
    void failedUnpairingClearsTheMark()
    {
        QFETCH(DeviceType, type);
        QFETCH(QString, scenario);
        KnobGuard timeout(&DevicesWidget::setPairingTimeoutMs, DevicesWidget::pairingTimeoutMs(),
            scenario == QLatin1String("hold") ? 600 : 120000);
        auto w = open(type);
        QVERIFY(onPaired(*w, type));
        QSignalSpy snack(w.get(), &DevicesWidget::snackBar);
        m_bus.devsim(scenario + QLatin1Char(' ') + unpairMember(type));
        w->disconnectDevice();
        QVERIFY(w->unpairing());
        QTRY_VERIFY(!w->unpairing());
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.at(0).at(0).toString(),
            QStringLiteral("Could not unpair ")
                + (isScale(type) ? QStringLiteral("DodU Scale") : QStringLiteral("BioSensor")));
        QCOMPARE(w->view(), View::Paired);
        if (scenario == QLatin1String("hold"))
            m_bus.devsim(QStringLiteral("drop"));
        else
            m_bus.devsim(QStringLiteral("accept ") + unpairMember(type));
    }

    // An unpairing answered false is not a failure: as after true, the mark and the paired view
    // go after the page's delay, nothing is said, and the false is written down. A paired status
    // that follows brings the paired view back.
    void unpairingAnsweredFalse_data() { kinds(); }
    void unpairingAnsweredFalse()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onPaired(*w, type));
        m_bus.devsim(QStringLiteral("periodic off"));
        QSignalSpy snack(w.get(), &DevicesWidget::snackBar);
        m_bus.devsim(QStringLiteral("decline ") + unpairMember(type));
        const QStringList lines = printedDuring([&] {
            w->disconnectDevice();
            QVERIFY(w->unpairing());
            QTRY_VERIFY(!w->unpairing());
        });
        QVERIFY2(lines.contains(QStringLiteral("unpairing: the service answered false")),
            qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(!w->hasPairedDevice());
        QCOMPARE(snack.size(), 0);
        QVERIFY(onPaired(*w, type));
        m_bus.devsim(QStringLiteral("accept ") + unpairMember(type));
    }

    // A pairing given up (no answer in time) and tried again on the same device: the first
    // call's late error reply is not the outcome of the second. While the device is out of
    // the list (it stopped advertising) the page shows that it is busy.
    void lateReplyOfAnEarlierAttempt_data() { kinds(); }
    void lateReplyOfAnEarlierAttempt()
    {
        QFETCH(DeviceType, type);
        auto w = open(type);
        QVERIFY(onList(*w, type));
        m_bus.devsim(QStringLiteral("periodic off"));
        QSignalSpy snack(w.get(), &DevicesWidget::snackBar);
        m_bus.devsim(QStringLiteral("hold ") + pairMember(type));
        {
            KnobGuard timeout(
                &DevicesWidget::setPairingTimeoutMs, DevicesWidget::pairingTimeoutMs(), 600);
            w->connectDevice(0);
            QTRY_VERIFY(!w->isConnecting());
        }
        QCOMPARE(snack.size(), 1);
        const QString address = w->availableDevices().at(0).address;
        w->connectDevice(0);
        QVERIFY(w->isConnecting());
        QVERIFY(!w->pairingUnlisted());
        QTRY_COMPARE(calls(pairMember(type)), 2);
        // The device leaves the list; the first call is answered with an error.
        m_bus.devsim(lists(type, 0));
        QTRY_VERIFY(w->pairingUnlisted());
        QCOMPARE(w->connectingAddress(), address);
        m_bus.devsim(QStringLiteral("refuse ") + pairMember(type));
        QCOMPARE(m_bus.devsim(QStringLiteral("release ") + pairMember(type) + QStringLiteral(" 1")),
            QStringLiteral("ok 1"));
        QVERIFY(caughtUp());
        QVERIFY(w->isConnecting());
        QCOMPARE(snack.size(), 1);
        // The second call's own error ends it.
        m_bus.devsim(QStringLiteral("release"));
        QTRY_VERIFY(!w->isConnecting());
        QVERIFY(!w->pairingUnlisted());
        QCOMPARE(snack.size(), 2);
    }

    // The unpairing mark goes with the paired view; the next paired view starts without it.
    void unpairingMarkGoesWithThePairedView()
    {
        auto w = open(DeviceType::Scale);
        QVERIFY(onPaired(*w, DeviceType::Scale));
        m_bus.devsim(QStringLiteral("hold UnpairScale"));
        w->disconnectDevice();
        QVERIFY(w->unpairing());
        m_bus.devsim(QStringLiteral("scale-health 2"));
        QTRY_VERIFY(!w->hasPairedDevice());
        QVERIFY(!w->unpairing());
        QVERIFY(onPaired(*w, DeviceType::Scale));
        QVERIFY(!w->unpairing());
        m_bus.devsim(QStringLiteral("drop"));
    }

    void scaleListUnderThePairedView()
    {
        auto w = open(DeviceType::Scale);
        QVERIFY(onPaired(*w, DeviceType::Scale));
        QSignalSpy redraws(w.get(), &DevicesWidget::viewChanged);
        m_bus.devsim(QStringLiteral("scales 1"));
        QTRY_COMPARE(w->availableDevices().size(), 1);
        QCOMPARE(redraws.size(), 0);
        QCOMPARE(w->view(), View::Paired);
        m_bus.devsim(QStringLiteral("scale-health 2"));
        QTRY_COMPARE(w->view(), View::List);
        QCOMPARE(w->availableDevices().at(0).name, QStringLiteral("Tavra Scale S1"));
    }

    void biosensorEmptyListEmptiesLater()
    {
        // The newer list must arrive while the empty record's delay is pending. A marker timer
        // of the same length, started before the empty record is sent, tells whether it did;
        // on a machine too loaded for that the delay is made longer and the case run again.
        for (int delay = DevicesWidget::delayMs();; delay *= 4) {
            QVERIFY2(delay <= 60000, "the list never arrived within the emptying delay");
            KnobGuard<int> longer(&DevicesWidget::setDelayMs, DevicesWidget::delayMs(), delay);
            auto w = open(DeviceType::Biosensor);
            QVERIFY(onList(*w, DeviceType::Biosensor));
            // Every view shown, as it is drawn: the list between the two records may live only
            // a moment, too short for polling to see.
            QList<View> views;
            bool listInTime = false;
            QTimer marker;
            marker.setSingleShot(true);
            connect(w.get(), &DevicesWidget::viewChanged, this, [&] {
                if (views.isEmpty() || views.last() != w->view()) {
                    views.append(w->view());
                    if (w->view() == View::List)
                        listInTime = marker.isActive();
                }
            });
            // Precise, and ahead of a coarse delay's 5 % leeway.
            marker.setTimerType(Qt::PreciseTimer);
            marker.start(delay >= 2000 ? delay - delay / 20 - 1 : delay);
            m_bus.devsim(QStringLiteral("biosensors 0"));
            QTRY_COMPARE(w->view(), View::Placeholder);
            m_bus.devsim(QStringLiteral("biosensors 2"));
            QTRY_VERIFY(views.contains(View::List));
            if (!listInTime)
                continue;
            // The empty record's delay still empties the newer list, until the next record.
            QTRY_COMPARE(views, (QList<View> { View::Placeholder, View::List, View::Placeholder }));
            QVERIFY(w->availableDevices().isEmpty());
            m_bus.devsim(QStringLiteral("biosensors 1"));
            QTRY_COMPARE(w->view(), View::List);
            QVERIFY(timersOfRan(delay));
            QCOMPARE(w->view(), View::List);
            return;
        }
    }

    void biosensorListRedrawsUnderThePairedView()
    {
        auto w = open(DeviceType::Biosensor);
        QVERIFY(onPaired(*w, DeviceType::Biosensor));
        QSignalSpy redraws(w.get(), &DevicesWidget::viewChanged);
        m_bus.devsim(QStringLiteral("biosensors 2"));
        QTRY_COMPARE(redraws.size(), 1);
        QCOMPARE(w->view(), View::Paired);
    }

    void biosensorStatusLines()
    {
        auto w = open(DeviceType::Biosensor);
        const QStringList lines = printedDuring([&] {
            m_bus.devsim(QStringLiteral("biosensor-health 5"));
            m_bus.devsim(QStringLiteral("biosensor-health 0"));
            QTRY_COMPARE(w->view(), View::Paired);
        });
        QCOMPARE(lines,
            (QStringList { QStringLiteral("###### biosensor status: biosensorStatus.reconnecting"),
                QStringLiteral("###### biosensor status: biosensorStatus.connected") }));
    }

    void secondPairedRecordLeavesTheConnectingIndex()
    {
        auto w = open(DeviceType::Scale);
        QVERIFY(onList(*w, DeviceType::Scale));
        QVERIFY(onPaired(*w, DeviceType::Scale));
        m_bus.devsim(QStringLiteral("hold PairScale"));
        w->connectDevice(1);
        QCOMPARE(w->connectingIndex(), 1);
        QSignalSpy redraws(w.get(), &DevicesWidget::viewChanged);
        m_bus.devsim(QStringLiteral("scale-health 1"));
        QVERIFY(caughtUp());
        QCOMPARE(w->connectingIndex(), 1);
        QCOMPARE(redraws.size(), 0);
        m_bus.devsim(QStringLiteral("drop"));
    }

    // Replies and delays that come after the page closed touch nothing (and do not crash).
    void afterThePageClosed()
    {
        auto w = open(DeviceType::Scale);
        QVERIFY(onList(*w, DeviceType::Scale));
        m_bus.devsim(QStringLiteral("hold PairScale"));
        m_bus.devsim(QStringLiteral("refuse PairScale"));
        w->connectDevice(0);
        QTRY_COMPARE(calls(QStringLiteral("PairScale")), 1);
        QVERIFY(onPaired(*w, DeviceType::Scale));
        w->disconnectDevice();
        QTRY_COMPARE(calls(QStringLiteral("UnpairScale")), 1);
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        // The unpairing reply has come (its delay is running); the pairing refusal has not.
        QVERIFY(caughtUp());
        w.reset();
        QCOMPARE(m_bus.devsim(QStringLiteral("release")), QStringLiteral("ok 1"));
        // The refusal reached the proxy and the unpairing's delay fell due, with no page to
        // touch.
        QVERIFY(caughtUp());
        QVERIFY(timersOfRan(DevicesWidget::delayMs()));
        QCOMPARE(lines.size(), 0);

        // The biosensor's emptying delay, pending when the page closes.
        auto bio = open(DeviceType::Biosensor);
        m_bus.devsim(QStringLiteral("biosensors 0"));
        QTRY_COMPARE(bio->view(), View::Placeholder);
        bio.reset();
        QVERIFY(timersOfRan(DevicesWidget::delayMs()));
        QCOMPARE(lines.size(), 0);
    }

private:
    // The page's 3 s waits shortened for the whole test, restored when it ends.
    KnobGuard<int> m_delay { &DevicesWidget::setDelayMs, DevicesWidget::delayMs(), 400 };
    DevicesBus m_bus;
};

QTEST_GUILESS_MAIN(TestDevicesPage)
#include "tst_devices_page.moc"
