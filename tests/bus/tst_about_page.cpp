#include "aboutwidget.h"
#include "comtavraconnectivitymanager.h"
#include "devicesbus.h"

#include <QElapsedTimer>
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

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.start());
        AboutWidget::setTimeScale(0.2);
    }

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

    void rowsFillInStages()
    {
        QVERIFY(m_bus.startDevsim());
        m_bus.devsim(QStringLiteral("version 1.4.2-sim"));
        QElapsedTimer clock;
        clock.start();
        auto w = open();
        QCOMPARE(
            rowOf(*w, 0).value(QStringLiteral("label")).toString(), QStringLiteral("Device Id"));
        QVERIFY(!filled(*w, 1));
        QVERIFY(!filled(*w, 2));
        QVERIFY(!filled(*w, 3));
        QTRY_VERIFY(filled(*w, 3));
        QCOMPARE(value(*w, 3), QStringLiteral("v0.1.2"));
        QVERIFY(!filled(*w, 1));
        QTRY_VERIFY(filled(*w, 1));
        QCOMPARE(value(*w, 1), QStringLiteral("1.4.2-sim"));
        QVERIFY(!w->cloudReady());
        QTRY_VERIFY(w->cloudReady());
        QVERIFY(clock.elapsed() >= 600);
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
        auto w = open();
        QTRY_VERIFY(w->cloudReady());
        QTest::qWait(200);
        QCOMPARE(filled(*w, 1), shown);
        QCOMPARE(value(*w, 1), text);
    }

    // Taps before the cloud row is ready do nothing; reopening starts the wait again.
    void cloudRowWaits()
    {
        auto w = open();
        QSignalSpy lock(w.get(), &AboutWidget::_showLockScreen);
        w->_connectCloudQR();
        QTest::qWait(300);
        w.reset();
        w = open();
        QSignalSpy lockAgain(w.get(), &AboutWidget::_showLockScreen);
        QTest::qWait(400); // 700 ms after the first opening, 400 ms after the second
        w->_connectCloudQR();
        QCOMPARE(lockAgain.size(), 0);
        QVERIFY(!w->cloudReady());
        QTRY_VERIFY(w->cloudReady());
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
    DevicesBus m_bus;
};

QTEST_GUILESS_MAIN(TestAboutPage)
#include "tst_about_page.moc"
