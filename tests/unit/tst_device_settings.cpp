#include "aboutwidget.h"
#include "deviceconfig.h"
#include "knobguard.h"
#include "pemkey.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(FIXTURES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray passcode = "864209";

} // namespace

// The device settings file as the shell reads it at start, from a real file through the about
// page's decision whether the lock screen (and behind it the QR code) is offered.
class TestDeviceSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_oldConfig = qgetenv("TAVRA_SHELL_CONFIG");

    // The key file in the form the row names; its path.
    QString makeKey(const QString &kind) const
    {
        const QString path = m_dir.filePath(QStringLiteral("key-") + kind);
        QFile::remove(path);
        QDir(path).removeRecursively();
        auto write = [&](const QByteArray &bytes) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        };
        if (kind == QLatin1String("rsa"))
            write(fixture("public.pem"));
        else if (kind == QLatin1String("ec"))
            write(fixture("ec-public.pem"));
        else if (kind == QLatin1String("big"))
            write(fixture("public.pem") + QByteArray(1024 * 1024, '\n'));
        else if (kind == QLatin1String("directory"))
            QDir().mkpath(path);
        else if (kind == QLatin1String("fifo"))
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        return path;
    }

private slots:
    void cleanupTestCase()
    {
        qputenv("TAVRA_SHELL_CONFIG", m_oldConfig);
        DeviceConfig::reload();
    }

    void decision_data()
    {
        QTest::addColumn<QByteArray>("about"); // the [about] lines; %KEY% is the key file
        QTest::addColumn<QString>("key"); // rsa, ec, missing, directory, fifo, big
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("line"); // a line that must be printed ("" none)
        QTest::addColumn<QString>("entered"); // what the keypad opens with ("" nothing)

        const QByteArray key = "publicKeyFile=%KEY%\n";
        QTest::newRow("six digits") << "passcode=864209\n" + key << "rsa" << true << ""
                                    << "864209";
        QTest::newRow("default passcode")
            << key << "rsa" << true
            << "the built-in default passcode is in use; set [about] passcode"
            << "517382";
        QTest::newRow("empty") << "passcode=\n" + key << "rsa" << false
                               << "about/passcode is not exactly six digits 0-9"
                               << "";
        QTest::newRow("five digits") << "passcode=86420\n" + key << "rsa" << false
                                     << "about/passcode is not exactly six digits 0-9"
                                     << "";
        QTest::newRow("non-ASCII digits")
            << QByteArray("passcode=\xd9\xa8\xd9\xa6\xd9\xa4\xd9\xa2\xd9\xa0\xd9\xa9\n") + key
            << "rsa" << false << "about/passcode is not exactly six digits 0-9"
            << "";
        QTest::newRow("comma") << "passcode=864,209\n" + key << "rsa" << false
                               << "about/passcode: a comma outside quotes"
                               << "";
        QTest::newRow("quoted") << "passcode=\"864209\"\n" + key << "rsa" << true << ""
                                << "864209";
        QTest::newRow("semicolon") << "passcode=864;209\n" + key << "rsa" << false
                                   << "about/passcode: a semicolon outside quotes"
                                   << "";
        QTest::newRow("qrText with line feeds")
            << QByteArray("passcode=864209\nqrText=\"first line\\n  second line\"\n") << "" << true
            << ""
            << "864209";
        QTest::newRow("qrText too long to scan")
            << "passcode=864209\nqrText=\"" + QByteArray(1000, 'x') + "\"\n"
            << "" << false << "about/qrText needs QR version"
            << "";
        QTest::newRow("qrText too long to encode")
            << "passcode=864209\nqrText=\"" + QByteArray(3000, 'x') + "\"\n"
            << "" << false << "about/qrText is too long for a QR code"
            << "";
        QTest::newRow("missing key file")
            << "passcode=864209\n" + key << "missing" << false << "not found"
            << "";
        QTest::newRow("key file is a directory")
            << "passcode=864209\n" + key << "directory" << false << "is a directory"
            << "";
        QTest::newRow("key file is a FIFO")
            << "passcode=864209\n" + key << "fifo" << false << "is not a regular file"
            << "";
        QTest::newRow("1 MiB key file")
            << "passcode=864209\n" + key << "big" << false << "is larger than 65536 bytes"
            << "";
        QTest::newRow("EC key") << "passcode=864209\n" + key << "ec" << true
                                << "not an RSA key; the companion app expects RSA 1024 bits"
                                << "864209";
    }

    void decision()
    {
        QFETCH(QByteArray, about);
        QFETCH(QString, key);
        QFETCH(bool, offered);
        QFETCH(QString, line);
        QFETCH(QString, entered);
        const QString keyPath = key.isEmpty() ? QString() : makeKey(key);
        const QString ini = m_dir.filePath(QStringLiteral("tavra-shell.conf"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[about]\n" + about.replace("%KEY%", keyPath.toUtf8()));
        file.close();
        qputenv("TAVRA_SHELL_CONFIG", ini.toUtf8());
        DeviceConfig::reload();
        const DeviceConfig &config = DeviceConfig::instance();

        const QString printed = config.problems.join(QLatin1Char('\n'));
        if (!line.isEmpty())
            QVERIFY2(printed.contains(line), qPrintable(printed));
        else
            QVERIFY2(config.problems.isEmpty(), qPrintable(printed));
        // A line names the key, never the passcode.
        QVERIFY2(!printed.contains(QLatin1String(passcode)) && !printed.contains("864,209")
                && !printed.contains("864;209"),
            qPrintable(printed));
        QCOMPARE(config.cloudLinkAvailable(), offered);

        // The about page as the user meets it: the cloud row opens the lock screen or not.
        KnobGuard scale(&AboutWidget::setTimeScale, AboutWidget::timeScale(), 0.001);
        AboutWidget widget(nullptr, config);
        QSignalSpy lock(&widget, &AboutWidget::_showLockScreen);
        QSignalSpy verification(&widget, &AboutWidget::verification);
        widget.start();
        QTRY_VERIFY(widget.rows().value(2).toMap().value(QStringLiteral("filled")).toBool());
        widget._connectCloudQR();
        QCOMPARE(lock.size(), offered ? 1 : 0);
        QCOMPARE(widget.cloudReady(), offered);
        if (!entered.isEmpty()) {
            widget._onPasscodeEntered(entered);
            QCOMPARE(verification.size(), 1);
            QVERIFY(verification.at(0).at(0).toBool());
        }
        if (about.contains("qrText=\"first"))
            QCOMPARE(widget.cloudQrData(), QStringLiteral("first line\n  second line"));
        if (key == QLatin1String("rsa"))
            QCOMPARE(widget.cloudQrData().size(), 279);
    }

    // The reader keeps what the format would read, and names what it changed.
    void settingsValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("problems");
        QTest::newRow("plain") << QByteArray("k=abc") << "abc" << 0;
        QTest::newRow("spaces trimmed") << QByteArray("k =  abc  ") << "abc" << 0;
        QTest::newRow("quoted keeps spaces") << QByteArray("k=\"  a,b;c \"") << "  a,b;c " << 0;
        QTest::newRow("quoted escapes")
            << QByteArray("k=\"a\\nb\\t\\\\\\\"\"") << "a\nb\t\\\"" << 0;
        QTest::newRow("comma") << QByteArray("k=a,b") << "a" << 1;
        QTest::newRow("comment") << QByteArray("k=a;b") << "a" << 1;
        QTest::newRow("empty comment") << QByteArray("k=a;") << "a" << 0;
        QTest::newRow("unquoted escape") << QByteArray("k=a\\tb") << "a\tb" << 1;
        QTest::newRow("unknown escape") << QByteArray("k=\"a\\qb\"") << "aqb" << 1;
        QTest::newRow("unclosed quote") << QByteArray("k=\"abc") << "abc" << 1;
    }
    void settingsValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QFETCH(int, problems);
        const SettingsFile file = SettingsFile::parse("[s]\n" + line + "\n");
        QCOMPARE(file.value(QStringLiteral("s/k")), std::optional<QString>(value));
        QCOMPARE(file.problemsOf(QStringLiteral("s/k")).size(), problems);
    }

    // An RSA key of another size is shown, with a warning; the size is read from the key.
    void pemKeyKinds()
    {
        const PemKey rsa = PemKey::parse(fixture("public.pem"));
        QVERIFY(rsa.valid());
        QVERIFY2(rsa.warning.isEmpty(), qPrintable(rsa.warning));
        const PemKey ec = PemKey::parse(fixture("ec-public.pem"));
        QVERIFY(ec.valid());
        QVERIFY(ec.warning.contains(QLatin1String("not an RSA key")));
        QVERIFY(!PemKey::parse("-----BEGIN PUBLIC KEY-----\nMAA=\nMAA=\n-----END PUBLIC KEY-----")
                     .valid());
    }
};

QTEST_GUILESS_MAIN(TestDeviceSettings)
#include "tst_device_settings.moc"
