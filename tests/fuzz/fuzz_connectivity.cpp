// Fuzzes the connectivity records decoder with D-Bus signals built from the input: a type and
// value generator turns the bytes into a well-formed message (any nesting, every basic type,
// unix file descriptors the connection cannot read), a raw peer sends it, QtDBus delivers it, and
// its fields go to the connectivity-manager proxy's signal handler, which decodes them into
// records. (The proxy's own receiver reads the bus's messages with sd-bus; this covers the
// records' decoding and bounds after it.)
#include "comtavraconnectivitymanager.h"
#include "connectivityrecords.h"
#include "connectivitysignalreceiver.h"
#include "rawpeer.h"
#include "sdbuspeer.h"
#include "wirewriter.h"

#include <systemd/sd-bus.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>

#include <cmath>
#include <iterator>

#include <cstdio>
#include <cstdlib>

namespace {

// Hands out the fuzz input byte by byte. Reading past the end yields zeros instead of failing, so
// the generators need no length checks, and atEnd() is what stops them from growing further.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    quint8 next() { return m_at < m_size ? m_data[m_at++] : 0; }
    quint32 next32()
    {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | next();
        return v;
    }
    bool atEnd() const { return m_at >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// D-Bus signatures are at most 255 bytes (their length travels in one byte).
constexpr qsizetype maxSignature = 255;

// A complete type: basic types, variants, arrays, structures and dicts, within D-Bus's limits.
QByteArray makeType(Bytes &in, int arrays, int structs)
{
    static const char basics[] = "ybnqiuxtdsogh";
    const quint8 pick = in.next() % 20;
    if (pick < 13 || in.atEnd())
        return QByteArray(1, basics[pick % 13]);
    if (pick < 15)
        return "v";
    if (pick < 17 && arrays < 8)
        return 'a' + makeType(in, arrays + 1, structs);
    // A dict entry takes exactly one basic key and one complete value, and may only stand directly
    // inside an array, so "a{" is always made as a unit.
    if (pick < 18 && arrays < 8)
        return "a{" + QByteArray(1, basics[in.next() % 13]) + makeType(in, arrays + 1, structs + 1)
            + '}';
    if (structs < 8) {
        QByteArray members;
        // D-Bus forbids empty structures, hence at least one member.
        const int n = 1 + in.next() % 4;
        for (int i = 0; i < n; ++i)
            members += makeType(in, arrays, structs + 1);
        return '(' + members + ')';
    }
    return "u";
}

// Alignment of a value's first byte on the wire. Strings, object paths and arrays fall under the
// default because they start with a 32-bit length, while signatures and variants start with a
// one-byte length.
int alignmentOf(char type)
{
    switch (type) {
    case 'y':
    case 'g':
    case 'v':
        return 1;
    case 'n':
    case 'q':
        return 2;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default:
        return 4;
    }
}

// Length of the complete type that starts at sig[0].
qsizetype typeLength(const QByteArray &sig, qsizetype at)
{
    const char c = sig.at(at);
    if (c == 'a')
        return 1 + typeLength(sig, at + 1);
    if (c == '(' || c == '{') {
        qsizetype i = at + 1;
        while (sig.at(i) != ')' && sig.at(i) != '}')
            i += typeLength(sig, i);
        return i - at + 1;
    }
    return 1;
}

QByteArray asciiText(Bytes &in)
{
    QByteArray s;
    const int n = in.next() % 12;
    for (int i = 0; i < n; ++i)
        s += char('a' + in.next() % 26);
    return s;
}

// Valid UTF-8 only (libdbus refuses a message with anything else): short ASCII names mostly, now
// and then names in other scripts with control characters among them, and long ones on either
// side of what a device list holds (256 characters) up to 64 KiB.
QByteArray text(Bytes &in)
{
    static const char32_t others[] = { U'é', U'ß', U'ж', U'日', U'本', U'🙂', U'\u2028',
        U'\ufffd', U'\n', U'\r', U'\x1b', U'\x7f', U'\u0085', U'\u202e' };
    QByteArray s;
    const quint8 kind = in.next();
    if (kind % 8 < 5) {
        s = asciiText(in);
    } else if (kind % 8 == 5) {
        const int n = in.next() % 24;
        QString text;
        for (int i = 0; i < n; ++i) {
            const quint8 pick = in.next();
            if (pick & 1)
                text += QChar(u'a' + pick % 26);
            else
                text += QString::fromUcs4(&others[(pick >> 1) % std::size(others)], 1);
        }
        s = text.toUtf8();
    } else {
        const int n = kind % 8 == 6 ? 250 + in.next() % 12 : (in.next() << 8) | in.next();
        s = QByteArray(n, char('a' + kind % 26));
    }
    return s;
}

void writeValue(WireWriter &w, const QByteArray &sig, qsizetype at, Bytes &in, int variants)
{
    const char c = sig.at(at);
    switch (c) {
    case 'y':
        w.byte(in.next());
        break;
    case 'b':
        w.uint32(in.next() & 1);
        break;
    case 'n':
    case 'q':
        w.uint16(quint16(in.next32()));
        break;
    case 'i':
    case 'u':
    case 'h':
        w.uint32(c == 'h' ? in.next() % 4 : in.next32());
        break;
    case 'x':
    case 't':
        w.uint64((quint64(in.next32()) << 32) | in.next32());
        break;
    case 'd':
        w.uint64((quint64(in.next32()) << 32) | in.next32());
        break;
    case 's':
        w.string(text(in));
        break;
    case 'o':
        w.string(in.next() & 1 ? "/" : "/" + asciiText(in).prepend("p"));
        break;
    case 'g':
        w.signature(in.next() & 1 ? "" : "a(su)");
        break;
    case 'v': {
        // D-Bus allows 64 nested containers in all, variants included: stay well inside. A
        // signature's length is one byte on the wire: a longer one would make a malformed message.
        QByteArray inner = variants < 4 ? makeType(in, 4, 4) : QByteArray("u");
        if (inner.size() > maxSignature)
            inner = "u";
        w.signature(inner);
        writeValue(w, inner, 0, in, variants + 1);
        break;
    }
    case 'a': {
        const qsizetype element = at + 1;
        const auto token = w.beginArray(alignmentOf(sig.at(element)));
        // Now and then an array on either side of what a device list holds (128 devices),
        // filled with zero bytes' values once the input runs out.
        const quint8 size = in.next();
        const bool large = size >= 0xf0;
        const int n = large ? 120 + size % 16 : size % 5;
        for (int i = 0; i < n && (large || !in.atEnd()); ++i)
            writeValue(w, sig, element, in, variants);
        w.endArray(token);
        break;
    }
    case '(':
    case '{': {
        w.align(8);
        qsizetype i = at + 1;
        while (sig.at(i) != ')' && sig.at(i) != '}') {
            writeValue(w, sig, i, in, variants);
            i += typeLength(sig, i);
        }
        break;
    }
    }
}

// Shares its index with expected[] below, and the % 6 in LLVMFuzzerTestOneInput must match the
// length of both. The names must also equal those given in watchStreams(), as the final checks
// compare them.
const char *const members[] = { "AvailableBiosensors", "AvailableScales", "BiosensorHealth",
    "ScaleData", "ScaleHealth", "Other" };
const char *const expected[] = { "a(ss)", "a(ss)", "u", "(duqbb)", "u", "s" };

RawPeer *peer = nullptr;
SdBusPeer *sdPeer = nullptr;
quint32 sdSerial = 0;
ComTavraConnectivityManager *proxy = nullptr;
QList<QDBusMessage> *received = nullptr;
// What the proxy made of the last message: the members whose record or error signal it emitted.
QByteArrayList *records = nullptr;
QByteArrayList *errors = nullptr;
// The body of the last device-list record, and the last error event.
QList<DeviceListElement> *lastList = nullptr;
ConnectivitySignalError *lastError = nullptr;

void watchStreams()
{
    records = new QByteArrayList;
    errors = new QByteArrayList;
    lastList = new QList<DeviceListElement>;
    lastError = new ConnectivitySignalError;
    auto record
        = [](const char *member) { return [member](const auto &) { records->append(member); }; };
    auto list = [](const char *member) {
        return [member](const auto &r) {
            records->append(member);
            *lastList = r.body();
        };
    };
    auto error = [](const char *member) {
        return [member](const ConnectivitySignalError &e) {
            errors->append(member);
            *lastError = e;
        };
    };
    using P = ComTavraConnectivityManager;
    QObject::connect(proxy, &P::availableBiosensors, list("AvailableBiosensors"));
    QObject::connect(proxy, &P::availableScales, list("AvailableScales"));
    QObject::connect(proxy, &P::biosensorHealth, record("BiosensorHealth"));
    QObject::connect(proxy, &P::scaleData, record("ScaleData"));
    QObject::connect(proxy, &P::scaleHealth, record("ScaleHealth"));
    QObject::connect(proxy, &P::availableBiosensorsError, error("AvailableBiosensors"));
    QObject::connect(proxy, &P::availableScalesError, error("AvailableScales"));
    QObject::connect(proxy, &P::biosensorHealthError, error("BiosensorHealth"));
    QObject::connect(proxy, &P::scaleDataError, error("ScaleData"));
    QObject::connect(proxy, &P::scaleHealthError, error("ScaleHealth"));
}

// The same plain values, of the same types; NaN is NaN, and a unix file descriptor (which the
// proxy's reader leaves empty) matches QtDBus's.
bool sameValue(const QVariant &a, const QVariant &b);

bool sameValues(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() && b.metaType() == QMetaType::fromType<QDBusUnixFileDescriptor>())
        return true;
    if (a.metaType() != b.metaType())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case QMetaType::QVariantList:
        return sameValues(a.toList(), b.toList());
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

// Aborting makes libFuzzer treat the input as a crash and keep it for replay.
[[noreturn]] void broken(const QDBusMessage &message, const char *what)
{
    std::fprintf(stderr,
        "connectivity fuzzer: %s %s with signature \"%s\" on %s: %s (records: %s; errors: %s)\n",
        qPrintable(message.interface()), qPrintable(message.member()),
        qPrintable(message.signature()), qPrintable(message.path()), what,
        records->join(' ').constData(), errors->join(' ').constData());
    std::abort();
}

class Receiver : public QObject
{
    Q_OBJECT
public slots:
    void onMessage(const QDBusMessage &message) { received->append(message); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::freopen("/dev/null", "w", stdout);
    new QCoreApplication(*argc, *argv);
    peer = new RawPeer;
    if (!peer->isReady()) {
        std::fprintf(stderr, "connectivity fuzzer: no peer connection\n");
        std::abort();
    }
    sdPeer = new SdBusPeer;
    if (!sdPeer->isReady()) {
        std::fprintf(stderr, "connectivity fuzzer: no sd-bus peer connection\n");
        std::abort();
    }
    received = new QList<QDBusMessage>;
    auto *receiver = new Receiver;
    peer->connection().connect(QString(), QString(), ComTavraConnectivityManager::interfaceName,
        QString(), receiver, SLOT(onMessage(QDBusMessage)));
    proxy = new ComTavraConnectivityManager(peer->connection());
    watchStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in(data, size);
    const quint8 m = in.next() % 6;
    QByteArray signature;
    if (in.next() & 1) {
        signature = expected[m];
    } else {
        const int n = in.next() % 4;
        for (int i = 0; i < n; ++i) {
            const QByteArray type = makeType(in, 0, 0);
            if (signature.size() + type.size() <= maxSignature)
                signature += type;
        }
    }
    WireWriter body;
    for (qsizetype i = 0; i < signature.size(); i += typeLength(signature, i))
        writeValue(body, signature, i, in, 0);
    const QByteArray path = in.next() % 8 ? ComTavraConnectivityManager::objectPath.toLatin1()
                                          : QByteArray("/elsewhere");

    received->clear();
    if (!peer->sendSignal(path, ComTavraConnectivityManager::interfaceName.toLatin1(), members[m],
            signature, body.data)) {
        std::fprintf(stderr, "connectivity fuzzer: the peer connection broke (message refused)\n");
        std::abort();
    }
    QDeadlineTimer deadline(5000);
    while (received->isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (received->isEmpty()) {
        std::fprintf(stderr, "connectivity fuzzer: a well-formed message never arrived\n");
        std::abort();
    }
    const QDBusMessage message = received->first();
    // What the message holds, read without the proxy (the fuzzer's own small values: a full
    // copy is affordable here).
    const ConnectivitySignalFields plain = ConnectivitySignalFields::from(message);
    records->clear();
    errors->clear();
    lastList->clear();
    *lastError = {};
    // The same message as the proxy's receiver reads it with sd-bus, handed over as it hands
    // it over.
    bool lost = false;
    sd_bus_message *wire
        = sdPeer->exchange(RawPeer::signalMessage(++sdSerial, path,
                               ComTavraConnectivityManager::interfaceName.toLatin1(), members[m],
                               signature, body.data),
            10000, &lost);
    if (lost)
        broken(message, "the sd-bus peer connection broke or the message never arrived");
    if (!wire)
        broken(message, "sd-bus dropped a message QtDBus took");
    ConnectivitySignalFields fields;
    const QString refusal
        = ConnectivitySignalReceiver::read(wire, QString::fromLatin1(expected[m]), &fields);
    sd_bus_message_unref(wire);
    // Values of the wrong signature, where copied, are those QtDBus reads.
    if (!fields.valuesOmitted && message.signature().toLatin1() != expected[m]
        && !sameValues(fields.values, plain.values))
        broken(message, "sd-bus read values other than QtDBus's");
    proxy->handleSignal(fields, refusal);
    // Each stream's message gives one record with its own signature and one error with any
    // other; a message on another path or of another member gives nothing.
    const QByteArray member = members[m];
    if (message.path() != ComTavraConnectivityManager::objectPath || member == "Other") {
        if (!records->isEmpty() || !errors->isEmpty())
            broken(message, "not the manager's stream, but the proxy took it");
    } else if (message.signature().toLatin1() == expected[m]) {
        // A device list within what a record holds is delivered whole and unchanged; beyond it,
        // it is refused with its reason.
        QList<DeviceListElement> sent;
        bool fits = true;
        if (expected[m] == QByteArray("a(ss)")) {
            const QVariantList elements = plain.values.value(0).toList();
            fits = elements.size() <= ComTavraConnectivityManager::maxListedDevices;
            for (const QVariant &element : elements) {
                const QVariantList members = element.toList();
                sent.append({ members.value(0).toString(), members.value(1).toString() });
                fits = fits && sent.last().name.size() <= ComTavraConnectivityManager::maxDeviceText
                    && sent.last().address.size() <= ComTavraConnectivityManager::maxDeviceText;
            }
        }
        if (fits) {
            if (*records != QByteArrayList { member } || !errors->isEmpty())
                broken(message, "the right signature must give exactly one record of its stream");
            if (expected[m] == QByteArray("a(ss)") && *lastList != sent)
                broken(message, "a device list record differs from the list sent");
        } else if (*errors != QByteArrayList { member } || !records->isEmpty()
            || lastError->refusal.isEmpty()) {
            broken(message, "a device list beyond a record's bounds must give one refusal");
        }
    } else if (*errors != QByteArrayList { member } || !records->isEmpty()) {
        broken(message, "a wrong signature must give exactly one error of its stream");
    } else if (lastError->fields.valuesOmitted
            ? !lastError->fields.values.isEmpty()
            : lastError->fields.values.size() != plain.values.size()) {
        broken(message, "an error event's values are neither those received nor omitted");
    }
    return 0;
}

#include "fuzz_connectivity.moc"
