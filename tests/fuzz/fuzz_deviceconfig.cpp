// Fuzzes the whole device-settings load as the shell does it at start: a settings file and the
// key file it names go through DeviceConfig::load, which reads both, checks every value and
// prints its problems. Nothing may crash; every printed problem is one line and none carries the
// passcode; a value the reader changed is told with its key; and the cloud decision holds
// together: offered only with a six-digit passcode and a QR text that scans, and when not
// offered a reason is printed.
#include "deviceconfig.h"
#include "diagnostics.h"
#include "pemkey.h"
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The input is the settings file, the separator, the key file. "%KEY%" in the settings file
// stands for the key file's path.
const QByteArray separator = "\n---\n";

QTemporaryDir *workDir = nullptr;
QString settingsPath;
QString keyPath;

void fail(const char *what, const QByteArray &input)
{
    std::fprintf(stderr, "device settings fuzzer: %s\ninput: %s\n", what,
        input.toPercentEncoding().constData());
    std::abort();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "device settings fuzzer: cannot write a work file\n");
        std::abort();
    }
    file.write(content);
}

bool sixAsciiDigits(const QString &text)
{
    return text.size() == 6
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::freopen("/dev/null", "w", stdout);
    workDir = new QTemporaryDir(QFileInfo::exists(QStringLiteral("/dev/shm"))
            ? QStringLiteral("/dev/shm/tavra-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tavra-fuzz-XXXXXX"));
    const QString dir = workDir->path();
    QDir().mkpath(dir + QStringLiteral("/conf"));
    settingsPath = dir + QStringLiteral("/conf/tavra-shell.conf");
    keyPath = dir + QStringLiteral("/conf/device-public.pem");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray settings = input, key;
    if (const qsizetype at = input.indexOf(separator); at >= 0) {
        settings = input.left(at);
        key = input.mid(at + separator.size());
    }
    settings.replace("%KEY%", keyPath.toUtf8());
    writeFile(settingsPath, settings);
    writeFile(keyPath, key);

    QStringList printed;
    const auto watch = QObject::connect(Diagnostics::instance(), &Diagnostics::printed,
        [&printed](const QString &line) { printed << line; });
    const DeviceConfig config = DeviceConfig::load(settingsPath);
    QObject::disconnect(watch);

    if (printed.size() != config.problems.size())
        fail("the problems kept differ from the lines printed", input);
    for (qsizetype i = 0; i < printed.size(); ++i) {
        if (printed.at(i) != Diagnostics::oneLine(config.problems.at(i)))
            fail("the problems kept differ from the lines printed", input);
        if (printed.at(i).contains(u'\n') || printed.at(i).contains(u'\r'))
            fail("a printed problem is more than one line", input);
    }
    // Paths may be printed (the fuzzer's own, and the key file's as configured); what is left
    // must not hold a passcode.
    const QString all = printed.join(u'\n');
    QString text = QString(all).remove(keyPath).remove(settingsPath);
    if (!config.publicKeyFile.isEmpty())
        text.remove(Diagnostics::oneLine(config.publicKeyFile));

    const SettingsFile file = SettingsFile::parse(settings);
    const std::optional<QString> passcode = file.value(QStringLiteral("about/passcode"));
    // (A passcode of digits: a word could stand in the lines' own text.)
    const bool digits = passcode
        && std::all_of(passcode->cbegin(), passcode->cend(), [](QChar c) { return c.isDigit(); });
    if (digits && passcode->size() >= 6 && text.contains(*passcode))
        fail("a printed line holds the passcode", input);
    // A key of the shell's whose value the format changed is told by its name.
    static const QStringList known { QStringLiteral("assets/dir"), QStringLiteral("about/passcode"),
        QStringLiteral("about/qrText"), QStringLiteral("about/publicKeyFile"),
        QStringLiteral("device/machineId"), QStringLiteral("device/locale") };
    for (const QString &name : known) {
        if (!file.problemsOf(name).isEmpty() && !all.contains(name + QStringLiteral(": ")))
            fail("a changed value of a known key is not told", input);
    }

    if (config.cloudLinkAvailable()) {
        if (!sixAsciiDigits(config.aboutPasscode))
            fail("the cloud link is offered behind a passcode the keypad cannot enter", input);
        const int version = DeviceConfig::qrVersionFor(config.cloudQrText);
        if (version < 1 || version > DeviceConfig::maxQrVersion)
            fail("the cloud link is offered with a QR text that does not scan", input);
        // The key file's text is the key's own layout.
        if (config.qrText.isEmpty()) {
            const PemKey pem = PemKey::parse(key);
            if (!pem.valid() || pem.qrLayout() != config.cloudQrText)
                fail("the QR text is not the layout of the key file's key", input);
        }
    } else if (config.cloudQrText.isEmpty()
        && !all.contains(QLatin1String("the cloud link is not provisioned"))) {
        fail("the cloud link is not offered and no line says why", input);
    } else if (!config.cloudQrText.isEmpty() && !config.aboutPasscode.isEmpty()) {
        fail("a passcode and a QR text, yet the cloud link is not offered", input);
    }
    if (config.assetsDir.isEmpty())
        fail("no assets directory", input);
    return 0;
}
