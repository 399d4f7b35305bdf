#include "aboutwidget.h"
#include "comtavraconnectivitymanager.h"
#include "devicesbus.h"
#include "diagnostics.h"
#include "knobguard.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

const CloudQrData provisioned { QStringLiteral("cloud text"), {} };
const CloudQrData notProvisioned { {}, QStringLiteral("no key") };

QVariantMap rowOf(const AboutWidget &w, int index)
{
    return w.rows().value(index).toMap();
}

bool filled(const AboutWidget &w, int index)
{
    return rowOf(w, index).value(QStringLiteral("filled")).toBool();
}

QString value(const AboutWidget &w, int index)
{
    return rowOf(w, index).value(QStringLiteral("value")).toString();
}

} // namespace

// The about page's state: staged fills, the version read, the cloud row and the passcode,
// against the simulator on a private bus. The stages run at a fifth of their real delays.
class TestAboutPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<AboutWidget> open(
        const CloudQrData &cloud = provisioned, const QString &machineId = QStringLiteral("abd-01"))
    {
        auto w = std::make_unique<AboutWidget>(
            ComTavraConnectivityManager::instance(), machineId, QStringLiteral("517382"), cloud);
        w->start();
        return w;
    }

    // Rows 1 to 3 in the order they got their values, until the cloud row is filled (each
    // change is seen as it is drawn, not sampled).
    static QList<int> fillOrder(AboutWidget &w)
    {
        QList<int> order;
        auto note = [&] {
            for (int row : { 1, 2, 3 }) {
                if (filled(w, row) && !order.contains(row))
                    order.append(row);
            }
        };
        note();
        const auto c = QObject::connect(&w, &AboutWidget::rowsChanged, &w, note);
        QTest::qWaitFor([&] { return order.contains(2); }, 10000);
        QObject::disconnect(c);
        return order;
    }
    static QString orderText(const QList<int> &order)
    {
        QStringList parts;
        for (int row : order)
            parts << QString::number(row);
        return parts.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.start()); }

    void machineId_data()
    {
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("shown");
        QTest::newRow("design's id") << "abd-01"
                                     << "d-01";
        QTest::newRow("short id") << "a1"
                                  << "a1";
        QTest::newRow("empty id") << ""
                                  << "";
    }

    void machineId()
    {
        QFETCH(QString, machineId);
        QFETCH(QString, shown);
        auto w = open(provisioned, machineId);
        QVERIFY(filled(*w, 0));
        QCOMPARE(value(*w, 0), shown);
    }

    // The order in which rows get their values, as the page draws them: the shell version
    // (1 s) before the service version (read at 1.5 s) and before the cloud row (3 s).
    void rowsFillInStages()
    {
        QVERIFY(m_bus.startDevsim());
        m_bus.devsim(QStringLiteral("version 1.4.2-sim"));
        auto w = open();
        QCOMPARE(
            rowOf(*w, 0).value(QStringLiteral("label")).toString(), QStringLiteral("Device Id"));
        QVERIFY(filled(*w, 0));
        QVERIFY(!filled(*w, 1));
        QVERIFY(!filled(*w, 2));
        QVERIFY(!filled(*w, 3));
        const QList<int> order = fillOrder(*w);
        QCOMPARE(order.value(0), 3);
        QVERIFY2(order.indexOf(2) > 0, qPrintable(orderText(order)));
        QTRY_VERIFY(filled(*w, 1));
        QCOMPARE(value(*w, 3), QStringLiteral("v0.1.2"));
        QCOMPARE(value(*w, 1), QStringLiteral("1.4.2-sim"));
        QCOMPARE(rowOf(*w, 2).value(QStringLiteral("valueIcon")).toString(),
            QStringLiteral("check_circle"));
    }

    void versionRead_data()
    {
        QTest::addColumn<QString>("command"); // empty: no service
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty text is an empty value") << "version" << true << "";
        QTest::newRow("wrong type keeps the spinner") << "version-as-integer on" << false << "";
        QTest::newRow("no service keeps the spinner") << "" << false << "";
    }

    void versionRead()
    {
        QFETCH(QString, command);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        if (command.isEmpty()) {
            m_bus.stopAll();
        } else {
            QVERIFY(m_bus.startDevsim());
            m_bus.devsim(command);
        }
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        auto w = open();
        if (shown) {
            QTRY_VERIFY(filled(*w, 1));
        } else {
            // The failed read is reported; the row keeps its spinner.
            QTRY_VERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QList<QVariant> &l) {
                return l.at(0).toString().startsWith(
                    QLatin1String("about: cannot read the service version"));
            }));
            QVERIFY(!filled(*w, 1));
        }
        QCOMPARE(value(*w, 1), text);
    }

    // Taps before the cloud row is ready do nothing; reopening starts the wait again: the new
    // page's cloud row comes after its own 1 s stage, not at the first page's 3 s.
    void cloudRowWaits()
    {
        auto w = open();
        QSignalSpy lock(w.get(), &AboutWidget::_showLockScreen);
        w->_connectCloudQR();
        QCOMPARE(lock.size(), 0);
        QTRY_VERIFY(filled(*w, 3));
        w.reset();
        w = open();
        QSignalSpy lockAgain(w.get(), &AboutWidget::_showLockScreen);
        w->_connectCloudQR();
        QCOMPARE(lockAgain.size(), 0);
        QVERIFY(!w->cloudReady());
        const QList<int> order = fillOrder(*w);
        QVERIFY2(order.indexOf(3) >= 0 && order.indexOf(3) < order.indexOf(2),
            qPrintable(orderText(order)));
        QVERIFY(w->cloudReady());
        w->_connectCloudQR();
        QCOMPARE(lockAgain.size(), 1);
        QCOMPARE(lock.size(), 0);
    }

    void passcode_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("valid");
        QTest::newRow("right") << "517382" << true;
        QTest::newRow("other digits") << "123456" << false;
        QTest::newRow("one digit off") << "517383" << false;
    }

    void passcode()
    {
        QFETCH(QString, entered);
        QFETCH(bool, valid);
        auto w = open();
        QSignalSpy verification(w.get(), &AboutWidget::verification);
        w->_onPasscodeEntered(entered);
        QCOMPARE(verification.size(), 1);
        QCOMPARE(verification.at(0).at(0).toBool(), valid);
    }

    void cancel()
    {
        auto w = open();
        QSignalSpy cancelled(w.get(), &AboutWidget::lockScreenCancelled);
        QSignalSpy verification(w.get(), &AboutWidget::verification);
        w->_onPasscodeCancelled();
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(verification.size(), 0);
    }

    void notProvisionedOffersNoLockScreen()
    {
        auto w = open(notProvisioned);
        QSignalSpy lock(w.get(), &AboutWidget::_showLockScreen);
        QTRY_VERIFY(rowOf(*w, 2).value(QStringLiteral("filled")).toBool());
        QCOMPARE(value(*w, 2), QStringLiteral("not provisioned"));
        QVERIFY(!w->cloudReady());
        w->_connectCloudQR();
        QCOMPARE(lock.size(), 0);
    }

    void cleanupTestCase() { m_bus.stopAll(); }

private:
    // The stages at a fifth of their real delays, restored when the test ends.
    KnobGuard<double> m_scale { &AboutWidget::setTimeScale, AboutWidget::timeScale(), 0.2 };
    DevicesBus m_bus;
};

QTEST_GUILESS_MAIN(TestAboutPage)
#include "tst_about_page.moc"
