/*
 * Drives the settings reader, the device configuration and the public key parser with real bytes,
 * and checks both the resulting values and the problem lines they report. Each slot ending in
 * _data fills a table, and the slot of the same name then runs once per row. The passcode and QR
 * rows take the longest path: a key file and a settings file are written to a temporary directory,
 * TAVRA_SHELL_CONFIG is pointed at the latter, the shared DeviceConfig is reloaded, and an
 * AboutWidget built on it is operated. The other tables call the loader or the parsers directly.
 * The environment variable and the shared configuration outlive a row, so they are put back once
 * at the end.
 */
#include "aboutwidget.h"
#include "deviceconfig.h"
#include "knobguard.h"
#include "pemkey.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// A fixture that cannot be opened gives an empty array and does not fail the test here; it shows
// up later, in the rows that expect a valid key.
QByteArray fixture(const char *name)
{
    // FIXTURES_DIR has to be a string literal supplied by the build, because it is joined to "/"
    // at compile time.
    QFile file(QStringLiteral(FIXTURES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// decision() searches the printed problems for this text. The rows spell the same digits out by
// hand, so changing the value here means changing them too, or the search no longer looks for what
// the file contains.
const QByteArray passcode = "864209";

// The Base64 text between the fixture key's PEM lines.
QByteArray fixtureBody()
{
    QByteArray body;
    for (const QByteArray &line : fixture("public.pem").split('\n')) {
        // The BEGIN and END lines both start with five dashes, so this one test drops both.
        // Trimming also removes a carriage return left by split('\n').
        if (!line.startsWith("-----"))
            body += line.trimmed();
    }
    return body;
}

} // namespace

// The device settings file as the shell reads it at start, from a real file through the about
// page's decision whether the lock screen (and behind it the QR code) is offered.
class TestDeviceSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Read while the test object is constructed, before decision() overwrites the variable.
    QByteArray m_oldConfig = qgetenv("TAVRA_SHELL_CONFIG");

    // The key file in the form the row names; its path.
    QString makeKey(const QString &kind) const
    {
        // Rows that name the same kind share one path, so the file is made anew for each row.
        const QString path = m_dir.filePath(QStringLiteral("key-") + kind);
        // remove() takes away a file or a FIFO and removeRecursively() a directory, so whatever an
        // earlier row left is gone. Without this, mkfifo() would fail on an existing path.
        QFile::remove(path);
        QDir(path).removeRecursively();
        auto write = [&](const QByteArray &bytes) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        };
        // "missing" matches no branch, which leaves the path without a file. "big" is the valid
        // key followed by 1 MiB of line feeds, so its size is what sets it apart from "rsa".
        // Nobody writes to the FIFO, so a plain blocking open for reading would hang the test.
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
    // The example settings file states the QR limit the shell applies: the first version
    // refused, and about how many plain characters still fit.
    void exampleFileStatesTheQrLimit()
    {
        // EXAMPLE_CONF is the path of the example file, also a literal from the build.
        QFile example(QStringLiteral(EXAMPLE_CONF));
        QVERIFY(example.open(QIODevice::ReadOnly));
        // The sentence may be wrapped over several comment lines. A line break followed by ";" and
        // the blanks around them become one space, so "QR version\n; 12 and up" reads "QR version
        // 12 and up" and the pattern below can match it.
        const QString text
            = QString::fromUtf8(example.readAll())
                  .replace(QRegularExpression(QStringLiteral("\\s*\\n;\\s*")), QStringLiteral(" "));
        const QRegularExpressionMatch match = QRegularExpression(
            QStringLiteral("QR version (\\d+) and up, more than about (\\d+) characters"))
                                                  .match(text);
        QVERIFY2(match.hasMatch(), "the qrText comment names no limit");
        // The file names the first version refused, the constant the last one accepted, hence the
        // 1 between them.
        QCOMPARE(match.captured(1).toInt(), DeviceConfig::maxQrVersion + 1);
        const int characters = match.captured(2).toInt();
        // The stated count has to fit, and 5 % more must not, which pins down "about": with 400 in
        // the file, 400 characters must pass and 420 must be too many. Lower-case letters are
        // outside QR's alphanumeric set, so they cost a full byte each.
        QVERIFY(DeviceConfig::qrVersionFor(QString(characters, QLatin1Char('a')))
            <= DeviceConfig::maxQrVersion);
        QVERIFY(DeviceConfig::qrVersionFor(QString(characters * 105 / 100, QLatin1Char('a')))
            > DeviceConfig::maxQrVersion);
    }

    // Runs once after the last test. The variable is restored before reload(), in the same order
    // decision() uses, so the shared configuration is read from the former setting again.
    void cleanupTestCase()
    {
        qputenv("TAVRA_SHELL_CONFIG", m_oldConfig);
        DeviceConfig::reload();
    }

    // An empty "line" is a strict expectation: decision() then demands that no problem at all was
    // reported. "entered" is filled in the rows where the lock screen is offered, and is the
    // passcode that must open it.
    void decision_data()
    {
        QTest::addColumn<QByteArray>("about"); // the [about] lines; %KEY% is the key file
        QTest::addColumn<QString>("key"); // rsa, ec, missing, directory, fifo, big
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("line"); // a line that must be printed ("" none)
        QTest::addColumn<QString>("entered"); // what the keypad opens with ("" nothing)

        // The key's path is known only at run time, so decision() replaces %KEY% when it writes
        // the file.
        const QByteArray key = "publicKeyFile=%KEY%\n";
        QTest::newRow("six digits") << "passcode=864209\n" + key << "rsa" << true << ""
                                    << "864209";
        // With no passcode line the built-in one applies: the lock screen is still offered, but
        // the problem line says so.
        QTest::newRow("default passcode")
            << key << "rsa" << true
            << "the built-in default passcode is in use; set [about] passcode"
            << "517382";
        // A passcode that is present but empty does not fall back to the built-in one; it is
        // refused.
        QTest::newRow("empty") << "passcode=\n" + key << "rsa" << false
                               << "about/passcode is not exactly six digits 0-9"
                               << "";
        QTest::newRow("five digits") << "passcode=86420\n" + key << "rsa" << false
                                     << "about/passcode is not exactly six digits 0-9"
                                     << "";
        // Six characters once decoded as UTF-8, and a Unicode-aware digit test such as
        // QChar::isDigit() accepts them, so neither the length nor that test is enough to refuse
        // this row.
        QTest::newRow("non-ASCII digits")
            << QByteArray("passcode=\xd9\xa8\xd9\xa6\xd9\xa4\xd9\xa2\xd9\xa0\xd9\xa9\n") + key
            << "rsa" << false << "about/passcode is not exactly six digits 0-9"
            << "";
        // The complaint is about the comma, not the digit count, so that the reader of the line
        // learns how to write the value.
        QTest::newRow("comma") << "passcode=864,209\n" + key << "rsa" << false
                               << "about/passcode: a comma outside quotes"
                               << "";
        QTest::newRow("quoted") << "passcode=\"864209\"\n" + key << "rsa" << true << ""
                                << "864209";
        QTest::newRow("semicolon") << "passcode=864;209\n" + key << "rsa" << false
                                   << "about/passcode: a semicolon outside quotes"
                                   << "";
        QTest::newRow("semicolon first") << "passcode=;864209\n" + key << "rsa" << false
                                         << "about/passcode: a semicolon outside quotes starts a "
                                            "comment, which leaves the value empty"
                                         << "";
        QTest::newRow("seven digits") << "passcode=8642097\n" + key << "rsa" << false
                                      << "about/passcode is not exactly six digits 0-9"
                                      << "";
        QTest::newRow("quoted seven characters") << "passcode=\"864209a\"\n" + key << "rsa" << false
                                                 << "about/passcode is not exactly six digits 0-9"
                                                 << "";
        QTest::newRow("unknown key holding the passcode")
            << "passcode 864209=\npasscode=864209\n" + key << "rsa" << true
            << "line 2: unknown key (ignored)"
            << "864209";
        QTest::newRow("broken line") << "864209\npasscode=864209\n" + key << "rsa" << true
                                     << "line 2: neither [section] nor key=value"
                                     << "864209";
        // A blank before the semicolon makes this an ordinary comment and nothing is reported,
        // unlike "semicolon" above, where the text runs straight into it.
        QTest::newRow("inline comment")
            << "passcode=864209 ; set at the factory\n" + key << "rsa" << true << ""
            << "864209";
        // A # does not start a comment, so the whole rest of the line becomes the passcode and is
        // refused.
        QTest::newRow("hash after the passcode")
            << "passcode=864209 # set at the factory\n" + key << "rsa" << false
            << "about/passcode: a # after the value is kept as part of the value"
            << "";
        // qrText alone is enough for the QR code, so no key file is named. The doubled backslash
        // puts a backslash and an n into the file, which the reader turns into a line feed inside
        // the quotes.
        QTest::newRow("qrText with line feeds")
            << QByteArray("passcode=864209\nqrText=\"first line\\n  second line\"\n") << "" << true
            << ""
            << "864209";
        // 1000 bytes can be encoded as a QR code, but need a version above
        // DeviceConfig::maxQrVersion. The next row goes past the largest QR code, which holds 2953
        // bytes, and so gets a different message.
        QTest::newRow("qrText too long to scan")
            << "passcode=864209\nqrText=\"" + QByteArray(1000, 'x') + "\"\n"
            << "" << false << "about/qrText needs QR version"
            << "";
        QTest::newRow("qrText too long to encode")
            << "passcode=864209\nqrText=\"" + QByteArray(3000, 'x') + "\"\n"
            << "" << false << "about/qrText is too long for a QR code"
            << "";
        QTest::newRow("no key file configured")
            << QByteArray("passcode=864209\n") << "" << false << "no about/publicKeyFile configured"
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
        // A key of another kind is a warning, not a refusal: the line is printed and the lock
        // screen is still offered.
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
        // Rows without a key kind contain no %KEY%, so the empty path is never written to the
        // file.
        const QString keyPath = key.isEmpty() ? QString() : makeKey(key);
        const QString ini = m_dir.filePath(QStringLiteral("tavra-shell.conf"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[about]\n" + about.replace("%KEY%", keyPath.toUtf8())
            + "\n[device]\nmachineId=unit-0001\n");
        // Closing flushes the buffered text; reload() below opens the file by its path and would
        // otherwise find it incomplete.
        file.close();
        // Has to be set before reload(), which takes the settings path from it.
        qputenv("TAVRA_SHELL_CONFIG", ini.toUtf8());
        DeviceConfig::reload();
        const DeviceConfig &config = DeviceConfig::instance();

        const QString printed = config.problems.join(QLatin1Char('\n'));
        if (!line.isEmpty())
            QVERIFY2(printed.contains(line), qPrintable(printed));
        else
            QVERIFY2(config.problems.isEmpty(), qPrintable(printed));
        // A line names the key, never the passcode: neither as written nor as the reader kept it.
        QVERIFY2(!printed.contains(QLatin1String(passcode)) && !printed.contains("864,209")
                && !printed.contains("864;209"),
            qPrintable(printed));
        // Parses the same file again to learn what the reader made of the passcode. From "864,209"
        // it keeps just the part before the comma, and that part must not be printed either.
        QFile written(ini);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString kept = SettingsFile::parse(written.readAll())
                                 .value(QStringLiteral("about/passcode"))
                                 .value_or(QString());
        // contains() is true for an empty string, so a missing or empty passcode has to be let
        // through before the search.
        QVERIFY2(kept.isEmpty() || !printed.contains(kept), qPrintable(printed));
        QCOMPARE(config.cloudLinkAvailable(), offered);

        // The about page as the user meets it: the cloud row opens the lock screen or not.
        KnobGuard scale(&AboutWidget::setTimeScale, AboutWidget::timeScale(), 0.001);
        AboutWidget widget(nullptr, config);
        // The spies are attached before start() and before the row is tapped, so no emission is
        // missed.
        QSignalSpy lock(&widget, &AboutWidget::_showLockScreen);
        QSignalSpy verification(&widget, &AboutWidget::verification);
        widget.start();
        // The rows fill in stages after start(), the cloud row at index 2 among them. Tapping
        // waits until it is filled.
        QTRY_VERIFY(widget.rows().value(2).toMap().value(QStringLiteral("filled")).toBool());
        widget._connectCloudQR();
        // A refused configuration must leave the tap without effect, so the count is compared with
        // 0 as well as with 1.
        QCOMPARE(lock.size(), offered ? 1 : 0);
        QCOMPARE(widget.cloudReady(), offered);
        if (!entered.isEmpty()) {
            // Stands in for the keypad. verification must fire once, with true as its first
            // argument.
            widget._onPasscodeEntered(entered);
            QCOMPARE(verification.size(), 1);
            QVERIFY(verification.at(0).at(0).toBool());
        }
        if (about.contains("qrText=\"first"))
            QCOMPARE(widget.cloudQrData(), QStringLiteral("first line\n  second line"));
        // Includes the rows whose passcode is refused: the QR text comes from the key, so its
        // length does not depend on whether the lock screen is offered.
        if (key == QLatin1String("rsa"))
            QCOMPARE(widget.cloudQrData().size(), 279);
    }

    // The device's identity and its panel: a value left at the built-in one, or one that cannot
    // be used, is said at start in one line naming the key; the shell goes on with the default.
    void deviceValues_data()
    {
        // "line" holds the text without its "Device settings: " prefix, which deviceValues() adds
        // before comparing.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("line"); // the one line printed about these keys ("" none)
        const QByteArray id = "[device]\nmachineId=tv-0042\n";
        const QString builtInId
            = QStringLiteral("the built-in machine id is in use; set [device] machineId");
        const QString badRotation
            = QStringLiteral("display/rotation is not 0, 90, 180 or 270; the screen is not turned");
        QTest::newRow("both set") << id + "[display]\nrotation=90\n"
                                  << "tv-0042" << 90 << "";
        QTest::newRow("upside down") << id + "[display]\nrotation=180\n"
                                     << "tv-0042" << 180 << "";
        QTest::newRow("three quarters") << id + "[display]\nrotation=270\n"
                                        << "tv-0042" << 270 << "";
        // Leaving the rotation out means 0 without a word, whereas "empty rotation" at the end of
        // the table also gives 0 but is reported.
        QTest::newRow("no rotation") << id << "tv-0042" << 0 << "";
        QTest::newRow("no machine id")
            << QByteArray("[display]\nrotation=0\n") << "abd-01" << 0 << builtInId;
        // Unlike the passcode, an empty machine id is treated as a missing one: same default, same
        // message.
        QTest::newRow("empty machine id")
            << QByteArray("[device]\nmachineId=\n") << "abd-01" << 0 << builtInId;
        QTest::newRow("45 degrees") << id + "[display]\nrotation=45\n"
                                    << "tv-0042" << 0 << badRotation;
        QTest::newRow("negative") << id + "[display]\nrotation=-90\n"
                                  << "tv-0042" << 0 << badRotation;
        // 360 is not reduced to 0 as an equal angle. The result is 0 either way, so the printed
        // line is what tells a refusal from an accepted value.
        QTest::newRow("full turn") << id + "[display]\nrotation=360\n"
                                   << "tv-0042" << 0 << badRotation;
        // The value must be written as a whole number; 90.0 is refused although it equals 90.
        QTest::newRow("decimal") << id + "[display]\nrotation=90.0\n"
                                 << "tv-0042" << 0 << badRotation;
        QTest::newRow("word") << id + "[display]\nrotation=left\n"
                              << "tv-0042" << 0 << badRotation;
        QTest::newRow("empty rotation") << id + "[display]\nrotation=\n"
                                        << "tv-0042" << 0 << badRotation;
    }
    void deviceValues()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, machineId);
        QFETCH(int, rotation);
        QFETCH(QString, line);
        const QString ini = m_dir.filePath(QStringLiteral("device.conf"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A passcode and a short qrText keep the [about] section free of problems, so what is
        // reported comes from the row's own lines.
        file.write("[about]\npasscode=864209\nqrText=x\n" + lines);
        file.close();
        // Loads from the path directly, without the environment variable or reload().
        const DeviceConfig config = DeviceConfig::load(ini);
        QCOMPARE(config.machineId, machineId);
        QCOMPARE(config.rotation, rotation);
        const QString printed = config.problems.join(QLatin1Char('\n'));
        // Compares the whole list, not a substring: exactly one problem with exactly this text, so
        // a second report for the same key fails the row.
        if (line.isEmpty())
            QVERIFY2(config.problems.isEmpty(), qPrintable(printed));
        else
            QCOMPARE(config.problems, QStringList(QStringLiteral("Device settings: ") + line));
    }

    // The reader keeps what the format would read, and names what it changed.
    void settingsValues_data()
    {
        // "problems" is the exact number reported for the key. Most of the pairs below differ by a
        // character or two, to show where a silent reading turns into a reported one.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("problems");
        QTest::addColumn<QString>("says"); // in the problems ("" nothing to look for)
        QTest::newRow("plain") << QByteArray("k=abc") << "abc" << 0 << "";
        QTest::newRow("spaces trimmed") << QByteArray("k =  abc  ") << "abc" << 0 << "";
        QTest::newRow("quoted keeps spaces")
            << QByteArray("k=\"  a,b;c \"") << "  a,b;c " << 0 << "";
        QTest::newRow("quoted escapes")
            << QByteArray("k=\"a\\nb\\t\\\\\\\"\"") << "a\nb\t\\\"" << 0 << "";
        // The text after the semicolon is lost, so it is reported. In the next row nothing follows
        // the semicolon, nothing is lost and nothing is said.
        QTest::newRow("comment") << QByteArray("k=a;b") << "a" << 1 << "";
        QTest::newRow("empty comment") << QByteArray("k=a;") << "a" << 0 << "";
        // The escape is decoded outside quotes too, but is reported there; the quoted row above is
        // silent.
        QTest::newRow("unquoted escape") << QByteArray("k=a\\tb") << "a\tb" << 1 << "";
        // The backslash is dropped and the letter kept: a\qb becomes aqb, with one problem.
        QTest::newRow("unknown escape") << QByteArray("k=\"a\\qb\"") << "aqb" << 1 << "";
        // The value runs to the end of the line and is kept, with one problem for the missing
        // quote.
        QTest::newRow("unclosed quote") << QByteArray("k=\"abc") << "abc" << 1 << "";
        QTest::newRow("inline comment") << QByteArray("k=a b ; note") << "a b" << 0 << "";
        QTest::newRow("inline comment after quotes")
            << QByteArray("k=\"a;b\" ; note") << "a;b" << 0 << "";
        QTest::newRow("comma after quotes")
            << QByteArray("k=\"a\",b") << "a" << 1 << "inside one pair of double quotes";
        QTest::newRow("comma, unquoted")
            << QByteArray("k=a,b") << "a" << 1 << "write the value in double quotes";
        // The blank before the # is what makes it look like an intended comment. ab#c below has
        // none and is taken as it stands, silently.
        QTest::newRow("hash after the value")
            << QByteArray("k=abc # note") << "abc # note" << 1 << "a # after the value";
        QTest::newRow("hash inside the value") << QByteArray("k=ab#c") << "ab#c" << 0 << "";
        // The value is empty because a comment swallowed the text, so it is reported. An empty
        // comment, or quotes that explicitly hold nothing, as in the last two rows, raise no
        // problem.
        QTest::newRow("comment leaves nothing")
            << QByteArray("k=;/opt/assets") << "" << 1 << "leaves the value empty";
        QTest::newRow("spaced comment leaves nothing")
            << QByteArray("k= ; sec-01") << "" << 1 << "leaves the value empty";
        QTest::newRow("empty, empty comment") << QByteArray("k=;") << "" << 0 << "";
        QTest::newRow("quoted empty, then a comment")
            << QByteArray("k=\"\" ; none yet") << "" << 0 << "";
    }
    void settingsValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        QFETCH(int, problems);
        QFETCH(QString, says);
        const SettingsFile file = SettingsFile::parse("[s]\n" + line + "\n");
        // Comparing with a filled optional also demands that the key exists: an empty value passes
        // for an empty expectation, an absent key does not.
        QCOMPARE(file.value(QStringLiteral("s/k")), std::optional<QString>(value));
        const QStringList found = file.problemsOf(QStringLiteral("s/k"));
        QVERIFY2(found.size() == problems, qPrintable(found.join(QLatin1Char('\n'))));
        // An empty "says" is contained in any text, so such rows check the count alone.
        QVERIFY2(found.join(QLatin1Char('\n')).contains(says),
            qPrintable(found.join(QLatin1Char('\n'))));
        QCOMPARE(file.lineOf(QStringLiteral("s/k")), 2);
    }

    // Only a SubjectPublicKeyInfo (algorithm, then the key as a BIT STRING) is a public key;
    // a key that is not RSA 1024 is shown, with a warning read from the key.
    void pemKeyKinds_data()
    {
        QTest::addColumn<QByteArray>("pem");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("warning"); // in the warning ("" none)
        // Turns hex DER into a PEM block, which lets the rows show the structure of the key
        // instead of its Base64.
        auto block = [](const QByteArray &derHex) {
            return "-----BEGIN PUBLIC KEY-----\n" + QByteArray::fromHex(derHex).toBase64()
                + "\n-----END PUBLIC KEY-----\n";
        };
        QTest::newRow("RSA 1024") << fixture("public.pem") << true << "";
        QTest::newRow("EC") << fixture("ec-public.pem") << true << "not an RSA key";
        // Base64 padding ends a piece of data, so padding in the middle of the body means two
        // pieces rather than one key.
        QTest::newRow("two blocks' worth")
            << QByteArray("-----BEGIN PUBLIC KEY-----\nMAA=\nMAA=\n-----END PUBLIC KEY-----")
            << false << "";
        QTest::newRow("empty SEQUENCE") << block("3000") << false << "";
        // RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
        QTest::newRow("PKCS#1 key under a PUBLIC KEY header")
            << block("300b020400c5a1b30203010001") << false << "";
        // PrivateKeyInfo ::= SEQUENCE { version INTEGER, algorithm, privateKey OCTET STRING }
        QTest::newRow("private key pasted into the block") << block("301802010030"
                                                                    "0d06092a864886f70d0101010500"
                                                                    "0404deadbeef")
                                                           << false << "";
        // The outer length, 0f, is 15 bytes, and the algorithm fills them all (2 of header and 13
        // of content), so no room is left for the BIT STRING.
        QTest::newRow("algorithm without a key")
            << block("300f300d06092a864886f70d0101010500") << false << "";
        // The outer length 16 is 22 bytes: 15 for the algorithm, 5 for the BIT STRING and 2 for
        // one more element. The lengths add up, so it is the extra element that must cause the
        // refusal.
        QTest::newRow("something after the key") << block(
            "3016300d06092a864886f70d01010105000303000102"
            "0500") << false << "";
        // The outer structure is complete here, 15 + 5 = 20 bytes (14 in hex). What fails is the
        // content of the BIT STRING, which for the RSA algorithm must itself be an RSA key.
        QTest::newRow("RSA algorithm around a key that is not one")
            << block("3014300d06092a864886f70d0101010500030300ab01") << false << "";
        // The RSA 1024 key with its outer length (81 9f) written in three bytes (82 00 9f): the
        // same key to a lenient reader, but not its DER encoding.
        QTest::newRow("length not in its shortest form") << QByteArray(
            "-----BEGIN PUBLIC KEY-----\n"
            + QByteArray::fromBase64(fixtureBody())
                  .replace(0, 3, QByteArray::fromHex("3082009f"))
                  .toBase64()
            + "\n-----END PUBLIC KEY-----\n") << false << "";
        // A four-byte length of 0x84ffffffff... turns negative in a 32-bit size: it must be
        // refused on every board, not read before the buffer.
        QTest::newRow("length beyond 2 GiB")
            << QByteArray("-----BEGIN PUBLIC KEY-----\nMA4whP////AGASoDAgAAAA==\n"
                          "-----END PUBLIC KEY-----\n")
            << false << "";
        // The shortest-length rule holds for any algorithm, not just for RSA keys.
        QTest::newRow("unknown algorithm, length in a long form") << QByteArray(
            "-----BEGIN PUBLIC KEY-----\nMIEMMAMGASoDBQABAgME\n"
            "-----END PUBLIC KEY-----\n") << false << "";
    }
    void pemKeyKinds()
    {
        QFETCH(QByteArray, pem);
        QFETCH(bool, valid);
        QFETCH(QString, warning);
        const PemKey key = PemKey::parse(pem);
        QVERIFY2(key.valid() == valid, qPrintable(key.problem));
        // Ties the three results together: a valid key has no problem and a QR layout, an invalid
        // one has a problem and no layout.
        QCOMPARE(key.problem.isEmpty(), valid);
        QCOMPARE(key.qrLayout().isEmpty(), !valid);
        // Rows with an invalid key expect no warning either, since their reason belongs in
        // "problem".
        if (warning.isEmpty())
            QVERIFY2(key.warning.isEmpty(), qPrintable(key.warning));
        else
            QVERIFY2(key.warning.contains(warning), qPrintable(key.warning));
    }
};

// Runs on a QCoreApplication: no display is needed, yet there is an event loop for the about
// page's delayed rows.
QTEST_GUILESS_MAIN(TestDeviceSettings)
#include "tst_device_settings.moc"
