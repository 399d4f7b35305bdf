#include "clock.h"
#include "deviceconfig.h"
#include "knobguard.h"
#include "passcodebackoff.h"
#include "passcodeentry.h"
#include "pemkey.h"
#include "qrcodeitem.h"
#include "snackbarqueue.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fixtureKey()
{
    QFile file(QStringLiteral(FIXTURES_DIR "/public.pem"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The key's Base64 body without line breaks.
QString keyBody()
{
    QString body;
    for (const QString &line : QString::fromLatin1(fixtureKey()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("-----")))
            body += line.trimmed();
    }
    return body;
}

// The longest text of Base64-like characters (as a key's layout is) that needs QR version
// `version` at level L.
QString textOfVersion(int version, quint32 seed = 12345)
{
    static const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString text;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += alphabet.at(int((seed >> 16) % 64));
    }
    // The longest prefix that still fits the version.
    int low = 0, high = int(text.size());
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        const int v = DeviceConfig::qrVersionFor(text.left(mid));
        if (v != 0 && v <= version)
            low = mid;
        else
            high = mid - 1;
    }
    return text.left(low);
}

// What zbarimg reads from the code painted as the QR dialog shows it (200 x 200, margin 10, on
// white), at 1x: one screen pixel per image pixel. Empty when it reads nothing.
QString decodedAsShown(const QString &text)
{
    QrCodeItem item;
    item.setSize(QSizeF(200, 200));
    item.setText(text);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    item.paint(&painter);
    painter.end();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(png))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
        { QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), png });
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0)
        return {};
    QString decoded = QString::fromUtf8(zbar.readAllStandardOutput());
    if (decoded.endsWith(u'\n') && !text.endsWith(u'\n'))
        decoded.chop(1);
    return decoded;
}

} // namespace

// The about page's cloud data, QR code and lock screen, the pages' snack bars: the logic
// without a bus or a window.
class TestSystemLogic : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;

    // The wait state as another boot left it: `waitMs` long, ending `leftMs` after now by the
    // wall clock.
    void writeOtherBootState(int wrong, qint64 waitMs, qint64 leftMs)
    {
        QFile file(PasscodeBackOff::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"wrong\":%1,\"waitMs\":%2,\"boot\":\"an-earlier-boot\","
                                  "\"untilElapsedMs\":5,\"untilWallMs\":%3}")
                       .arg(wrong)
                       .arg(waitMs)
                       .arg(Clock::instance()->nowMs() + leftMs)
                       .toUtf8());
    }

private slots:
    void initTestCase()
    {
        // The passcode's wait state goes beside the schedule: here, into a folder of the test's.
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    }

    void cloudQrDataLayout()
    {
        const PemKey key = PemKey::parse(fixtureKey());
        QVERIFY2(key.valid(), qPrintable(key.problem));
        const QString text = key.qrLayout();
        const QString body = keyBody();
        QCOMPARE(body.size(), 216);
        QCOMPARE(text.size(), 279);
        QCOMPARE(text,
            body.mid(0, 64) + QLatin1Char('\n') + QString(24, QLatin1Char(' ')) + body.mid(64, 64)
                + QLatin1Char('\n') + QString(18, QLatin1Char(' ')) + body.mid(128, 64)
                + QLatin1Char('\n') + QString(18, QLatin1Char(' ')) + body.mid(192, 24));
        // The same key wrapped differently (one line, CRLF) gives the same text.
        const QByteArray oneLine = "-----BEGIN PUBLIC KEY-----\r\n" + body.toLatin1()
            + "\r\n-----END PUBLIC KEY-----\r\n";
        QCOMPARE(PemKey::parse(oneLine).qrLayout(), text);
    }

    void cloudQrDataProblems_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("private key") << QByteArray(
            "-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBg==\n-----END PRIVATE KEY-----\n");
        QTest::newRow("not Base64")
            << QByteArray("-----BEGIN PUBLIC KEY-----\nMIGf*A0G\n-----END PUBLIC KEY-----\n");
        QTest::newRow("empty block")
            << QByteArray("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n");
        QTest::newRow("not DER") << QByteArray(
            "-----BEGIN PUBLIC KEY-----\naGVsbG8gd29ybGQ=\n-----END PUBLIC KEY-----\n");
    }

    void cloudQrDataProblems()
    {
        QFETCH(QByteArray, pem);
        const PemKey key = PemKey::parse(pem);
        QVERIFY(!key.valid());
        QVERIFY(!key.problem.isEmpty());
        QVERIFY(key.qrLayout().isEmpty());
    }

    // Level L exactly and the smallest version: a short text would be boosted to H and a long
    // one needs version 11 at L (version 10 holds 271 bytes).
    void qrCodeLevelAndVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        QTest::newRow("short text stays at L") << "hello" << 1;
        QTest::newRow("271 bytes fit version 10") << QString(271, QLatin1Char('a')) << 10;
        QTest::newRow("cloud key text") << PemKey::parse(fixtureKey()).qrLayout() << 11;
    }

    void qrCodeLevelAndVersion()
    {
        QFETCH(QString, text);
        QFETCH(int, version);
        QrCodeItem item;
        item.setText(text);
        QCOMPARE(item.errorCorrection(), 0);
        QCOMPARE(item.version(), version);
        QCOMPARE(item.moduleCount(), 17 + 4 * version);
    }

    // Every code the about page accepts scans where it is shown, at 1x, up to the densest; the
    // next version is refused at start. (Version 19, modules of 1.94 px drawn 1 or 2 px wide,
    // does not scan at 1x.)
    void qrVersionCapScans_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("accepted");
        for (int version = 1; version <= DeviceConfig::maxQrVersion + 1; ++version)
            QTest::addRow("version %d", version)
                << version << (version <= DeviceConfig::maxQrVersion);
    }
    void qrVersionCapScans()
    {
        QFETCH(int, version);
        QFETCH(bool, accepted);
        const QString text = textOfVersion(version);
        QCOMPARE(DeviceConfig::qrVersionFor(text), version);
        if (accepted)
            QCOMPARE(decodedAsShown(text), text);
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("tavra-shell.conf")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[about]\npasscode=864209\nqrText=\"" + text.toLatin1() + "\"\n");
        ini.close();
        const DeviceConfig config = DeviceConfig::load(ini.fileName());
        QCOMPARE(config.cloudLinkAvailable(), accepted);
        if (!accepted)
            QVERIFY2(
                config.cloudProblem.contains(QStringLiteral("needs QR version %1").arg(version)),
                qPrintable(config.cloudProblem));
    }

    void qrCodeWithoutText()
    {
        QrCodeItem item;
        item.setText(QStringLiteral("x"));
        item.setText(QString());
        QCOMPARE(item.version(), 0);
        // More than the largest code holds: no code and a diagnostic instead of a crash.
        item.setText(QString(3000, QLatin1Char('a')));
        QCOMPARE(item.version(), 0);
    }

    void passcodeEntry()
    {
        PasscodeEntry entry;
        QSignalSpy entered(&entry, &PasscodeEntry::entered);
        QSignalSpy closed(&entry, &PasscodeEntry::accepted);
        QSignalSpy qr(&entry, &PasscodeEntry::qrRequested);
        for (int d : { 5, 1, 7, 3, 9 })
            entry.press(d);
        entry.backspace();
        QCOMPARE(entry.filled(), 4);
        QCOMPARE(entered.size(), 0);
        entry.press(8);
        entry.press(2);
        QCOMPARE(entered.size(), 1);
        QCOMPARE(entered.at(0).at(0).toString(), QStringLiteral("517382"));
        // Full: further keys do nothing.
        entry.press(4);
        QCOMPARE(entry.filled(), 6);

        // Wrong: shakes for 500 ms, keys ignored meanwhile, then cleared.
        entry.verify(false);
        QVERIFY(entry.shaking());
        entry.backspace();
        QCOMPARE(entry.filled(), 6);
        QTRY_VERIFY(!entry.shaking());
        QCOMPARE(entry.filled(), 0);
        QVERIFY(entry.isOpen());

        for (int d : { 0, 0, 0, 0, 0, 0 })
            entry.press(d);
        QCOMPARE(entered.size(), 2);
        entry.verify(true);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!entry.isOpen());
        entry.press(1);
        QCOMPARE(entry.filled(), 0);
        // What the screen guarded comes once it has finished closing, and only once.
        QCOMPARE(qr.size(), 0);
        entry.screenClosed();
        entry.screenClosed();
        QCOMPARE(qr.size(), 1);
    }

    // A cancelled screen asks for nothing when it closes.
    void closedWithoutEntry()
    {
        PasscodeEntry entry;
        QSignalSpy qr(&entry, &PasscodeEntry::qrRequested);
        entry.verify(false);
        entry.screenClosed();
        QCOMPARE(qr.size(), 0);
        PasscodeEntry::resetWrongEntries();
    }

    // Five wrong entries in a row are free; each further one makes the keypad wait 1 s, then
    // 2, 4, ... up to 60 s, counted in time passed and across openings of the screen; a right
    // entry starts the count again.
    void passcodeBackOff()
    {
        const QDateTime start(QDate(2024, 3, 1), QTime(9, 0));
        Clock::instance()->freezeAt(start);
        PasscodeEntry::resetWrongEntries();
        QList<int> waits;
        {
            PasscodeEntry first;
            for (int i = 0; i < 6; ++i) {
                first.verify(false);
                waits << first.waitSeconds();
            }
        }
        PasscodeEntry entry; // the screen opened again
        QCOMPARE(entry.waitSeconds(), 1);
        QTRY_VERIFY(!entry.shaking());
        entry.press(3);
        QCOMPARE(entry.filled(), 0); // the keypad waits
        Clock::instance()->advance(1000);
        QCOMPARE(entry.waitSeconds(), 0);
        entry.press(3);
        QCOMPARE(entry.filled(), 1);
        for (int i = 0; i < 8; ++i) {
            entry.verify(false);
            const int wait = entry.waitSeconds();
            waits << wait;
            Clock::instance()->advance(qint64(wait) * 1000);
        }
        QCOMPARE(waits, (QList<int> { 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 60, 60, 60 }));
        // Seconds left count down as time passes.
        entry.verify(false);
        Clock::instance()->advance(59001);
        QCOMPARE(entry.waitSeconds(), 1);
        Clock::instance()->advance(999);
        QCOMPARE(entry.waitSeconds(), 0);
        entry.verify(true);
        PasscodeEntry again;
        again.verify(false);
        QCOMPARE(again.waitSeconds(), 0);
        PasscodeEntry::resetWrongEntries();
        Clock::instance()->reset();
    }

    // The wall clock is set (NTP, the RTC at the first network join) during a wait: the wait
    // still ends after the time it announced, neither an hour later nor at once.
    void passcodeBackOffIgnoresClockSteps_data()
    {
        QTest::addColumn<int>("stepSeconds");
        QTest::newRow("back an hour") << -3600;
        QTest::newRow("forward an hour") << 3600;
    }
    void passcodeBackOffIgnoresClockSteps()
    {
        QFETCH(int, stepSeconds);
        const QDateTime start(QDate(2024, 3, 1), QTime(9, 0));
        Clock::instance()->freezeAt(start);
        PasscodeEntry::resetWrongEntries();
        PasscodeEntry entry;
        for (int i = 0; i < 7; ++i)
            entry.verify(false);
        QCOMPARE(entry.waitSeconds(), 2);
        Clock::instance()->setNow(Clock::instance()->now().addSecs(stepSeconds));
        QCOMPARE(entry.waitSeconds(), 2);
        Clock::instance()->advance(1000);
        QCOMPARE(entry.waitSeconds(), 1);
        Clock::instance()->advance(1000);
        QCOMPARE(entry.waitSeconds(), 0);
        PasscodeEntry::resetWrongEntries();
        Clock::instance()->reset();
    }

    // The shell restarts (or the device reboots) during a wait: the wait and the count go on
    // where they were, also when the wall clock is set meanwhile.
    void passcodeBackOffSurvivesRestart()
    {
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        PasscodeEntry::resetWrongEntries();
        {
            PasscodeEntry entry;
            for (int i = 0; i < 7; ++i)
                entry.verify(false);
            QCOMPARE(entry.waitSeconds(), 2);
        }
        Clock::instance()->advance(500);
        PasscodeBackOff::reload(); // a new process
        Clock::instance()->setNow(Clock::instance()->now().addSecs(-3600));
        PasscodeEntry entry;
        QCOMPARE(entry.waitSeconds(), 2);
        Clock::instance()->advance(1500);
        QCOMPARE(entry.waitSeconds(), 0);
        entry.verify(false);
        QCOMPARE(entry.waitSeconds(), 4); // the eighth wrong entry in a row, not the first
        PasscodeEntry::resetWrongEntries();
        PasscodeBackOff::reload();
        QCOMPARE(PasscodeBackOff::wrongInRow(), 0); // a right entry or a reset removes it
        Clock::instance()->reset();
    }

    // After a reboot the boot clock has started again: the rest of the wait is reckoned on the
    // wall clock, and a wall clock behind the one that wrote it never shortens the wait.
    void passcodeBackOffAcrossBoots_data()
    {
        QTest::addColumn<qint64>("leftByWallMs");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("just written") << qint64(8000) << 8;
        QTest::newRow("3 s of it passed while off") << qint64(5000) << 5;
        QTest::newRow("clock set back an hour") << qint64(8000 + 3600000) << 8;
        QTest::newRow("over while off") << qint64(-2000) << 0;
    }
    void passcodeBackOffAcrossBoots()
    {
        QFETCH(qint64, leftByWallMs);
        QFETCH(int, waitSeconds);
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        writeOtherBootState(9, 8000, leftByWallMs);
        PasscodeBackOff::reload();
        PasscodeEntry entry;
        QCOMPARE(entry.waitSeconds(), waitSeconds);
        Clock::instance()->advance(8000);
        entry.verify(false);
        QCOMPARE(entry.waitSeconds(), 16);
        PasscodeEntry::resetWrongEntries();
        Clock::instance()->reset();
    }

    // A state file that cannot be read neither stops the lock screen nor hands a guesser a
    // fresh set of free entries.
    void passcodeBackOffUnreadable()
    {
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        {
            QFile file(PasscodeBackOff::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"wrong\": \"many\"");
        }
        PasscodeBackOff::reload();
        PasscodeEntry entry;
        QCOMPARE(entry.waitSeconds(), 0);
        entry.verify(false);
        QCOMPARE(entry.waitSeconds(), 1);
        PasscodeEntry::resetWrongEntries();
        Clock::instance()->reset();
    }

    void passcodeCancel()
    {
        PasscodeEntry entry;
        QSignalSpy cancelled(&entry, &PasscodeEntry::cancelled);
        entry.press(1);
        entry.cancel();
        QCOMPARE(cancelled.size(), 1);
    }

    // Two messages show one after the other, each for the full duration unless dismissed: the
    // second appears only when the first's time is up, with nothing in between.
    void snackBarQueue()
    {
        KnobGuard duration(&SnackBarQueue::setDurationMs, SnackBarQueue::durationMs(), 300);
        SnackBarQueue queue;
        QStringList seen;
        connect(&queue, &SnackBarQueue::currentChanged, &queue,
            [&] { seen << (queue.shown() ? queue.text() : QStringLiteral("<none>")); });
        queue.show(QStringLiteral("Rebooting in 5 seconds"));
        queue.show(QStringLiteral("Shutting down in 5 seconds"));
        QVERIFY(queue.shown());
        QCOMPARE(queue.text(), QStringLiteral("Rebooting in 5 seconds"));
        QCOMPARE(queue.pending(), 1);
        QTRY_COMPARE(queue.text(), QStringLiteral("Shutting down in 5 seconds"));
        QCOMPARE(seen,
            (QStringList { "Rebooting in 5 seconds", "Rebooting in 5 seconds",
                "Shutting down in 5 seconds" }));
        queue.dismiss();
        QVERIFY(!queue.shown());
        queue.show(QStringLiteral("third"));
        QVERIFY(queue.shown());
        QTRY_VERIFY(!queue.shown());
    }
};

QTEST_MAIN(TestSystemLogic)
#include "tst_system_logic.moc"
