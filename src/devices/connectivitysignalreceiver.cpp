#include "connectivitysignalreceiver.h"

#include "comtavraconnectivitymanager.h"
#include "diagnostics.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <systemd/sd-bus.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <poll.h>

namespace {

const char busName[] = "org.freedesktop.DBus";
const char busPath[] = "/org/freedesktop/DBus";

// What is left of a conversion's budget (values and characters, as the error event's copy
// counts them).
struct Budget
{
    qint64 left = std::numeric_limits<qint64>::max();
    bool take(qint64 cost)
    {
        if (cost > left)
            return false;
        left -= cost;
        return true;
    }
};

bool readValue(sd_bus_message *m, Budget &budget, QVariant *out);

// One string, its length counted before it is copied.
bool readString(sd_bus_message *m, char type, Budget &budget, QString *out)
{
    const char *s = nullptr;
    if (sd_bus_message_read_basic(m, type, &s) <= 0)
        return false;
    const size_t n = std::strlen(s);
    if (!budget.take(1 + qint64(n)))
        return false;
    *out = QString::fromUtf8(s, qsizetype(n));
    return true;
}

bool readBasic(sd_bus_message *m, char type, Budget &budget, QVariant *out)
{
    if (type == 's' || type == 'o' || type == 'g') {
        QString s;
        if (!readString(m, type, budget, &s))
            return false;
        *out = s;
        return true;
    }
    if (!budget.take(1))
        return false;
    union {
        uint8_t y;
        int b;
        int16_t n;
        uint16_t q;
        int32_t i;
        uint32_t u;
        int64_t x;
        uint64_t t;
        double d;
        int h;
    } v {};
    if (sd_bus_message_read_basic(m, type, &v) <= 0)
        return false;
    switch (type) {
    case 'y':
        *out = QVariant::fromValue(uchar(v.y));
        break;
    case 'b':
        *out = bool(v.b);
        break;
    case 'n':
        *out = QVariant::fromValue(short(v.n));
        break;
    case 'q':
        *out = QVariant::fromValue(ushort(v.q));
        break;
    case 'i':
        *out = int(v.i);
        break;
    case 'u':
        *out = uint(v.u);
        break;
    case 'x':
        *out = qlonglong(v.x);
        break;
    case 't':
        *out = qulonglong(v.t);
        break;
    case 'd':
        *out = v.d;
        break;
    default:
        // A unix file descriptor: nothing a record or a diagnosis uses (the message closes it).
        *out = QVariant();
        break;
    }
    return true;
}

// The members of the container just entered, until its end.
bool readMembers(sd_bus_message *m, Budget &budget, QVariantList *out)
{
    int r;
    while ((r = sd_bus_message_at_end(m, 0)) == 0) {
        QVariant value;
        if (!readValue(m, budget, &value))
            return false;
        out->append(value);
    }
    return r > 0 && sd_bus_message_exit_container(m) >= 0;
}

bool readArray(sd_bus_message *m, const char *contents, Budget &budget, QVariant *out)
{
    if (std::strcmp(contents, "y") == 0) {
        const void *bytes = nullptr;
        size_t n = 0;
        if (sd_bus_message_read_array(m, 'y', &bytes, &n) < 0 || !budget.take(qint64(n)))
            return false;
        *out = QByteArray(static_cast<const char *>(bytes), qsizetype(n));
        return true;
    }
    if (sd_bus_message_enter_container(m, 'a', contents) <= 0)
        return false;
    int r;
    if (std::strcmp(contents, "s") == 0) {
        QStringList list;
        while ((r = sd_bus_message_at_end(m, 0)) == 0) {
            QString s;
            if (!readString(m, 's', budget, &s))
                return false;
            list.append(s);
        }
        *out = list;
    } else if (contents[0] == '{') {
        QVariantMap map;
        while ((r = sd_bus_message_at_end(m, 0)) == 0) {
            char type = 0;
            const char *entry = nullptr;
            QVariantList pair;
            if (sd_bus_message_peek_type(m, &type, &entry) <= 0
                || sd_bus_message_enter_container(m, type, entry) <= 0
                || !readMembers(m, budget, &pair) || pair.size() != 2)
                return false;
            map.insert(pair.at(0).toString(), pair.at(1));
        }
        *out = map;
    } else {
        QVariantList list;
        while ((r = sd_bus_message_at_end(m, 0)) == 0) {
            QVariant value;
            if (!readValue(m, budget, &value))
                return false;
            list.append(value);
        }
        *out = list;
    }
    return r > 0 && sd_bus_message_exit_container(m) >= 0;
}

// One complete value as a plain Qt value, as DbusValues::plain makes it of a QtDBus argument:
// structures and arrays as lists, dicts as maps, variants unwrapped. False once the budget is
// spent (nothing more is read) or the message cannot be read.
bool readValue(sd_bus_message *m, Budget &budget, QVariant *out)
{
    char type = 0;
    const char *contents = nullptr;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0)
        return false;
    switch (type) {
    case 'a':
        return budget.take(1) && readArray(m, contents, budget, out);
    case 'v':
        return budget.take(1) && sd_bus_message_enter_container(m, 'v', contents) > 0
            && readValue(m, budget, out) && sd_bus_message_exit_container(m) >= 0;
    case 'r': {
        QVariantList members;
        if (!budget.take(1) || sd_bus_message_enter_container(m, 'r', contents) <= 0
            || !readMembers(m, budget, &members))
            return false;
        *out = members;
        return true;
    }
    default:
        return readBasic(m, type, budget, out);
    }
}

// Every argument, within `budget`: nullopt when they are larger (or unreadable).
std::optional<QVariantList> readArguments(sd_bus_message *m, Budget budget)
{
    if (sd_bus_message_rewind(m, 1) < 0)
        return std::nullopt;
    QVariantList values;
    int r;
    while ((r = sd_bus_message_at_end(m, 0)) == 0) {
        QVariant value;
        if (!readValue(m, budget, &value))
            return std::nullopt;
        values.append(value);
    }
    if (r < 0)
        return std::nullopt;
    return values;
}

// A name or address of a device list, refused beyond what a device's own can be. Its length in
// bytes bounds its length in characters (one to three bytes per UTF-16 unit), so a long one is
// refused without being copied.
bool deviceText(const char *s, QString *out)
{
    constexpr qsizetype max = ComTavraConnectivityManager::maxDeviceText;
    const size_t n = strnlen(s, 3 * max + 1);
    if (n > size_t(3 * max))
        return false;
    *out = QString::fromUtf8(s, qsizetype(n));
    return out->size() <= max;
}

// A device list "a(ss)", read as far as a record holds: the refusal, or "" and the values.
QString readDeviceList(sd_bus_message *m, QVariantList *values)
{
    using P = ComTavraConnectivityManager;
    const QString unreadable = QStringLiteral("an unreadable device list");
    if (sd_bus_message_rewind(m, 1) < 0 || sd_bus_message_enter_container(m, 'a', "(ss)") <= 0)
        return unreadable;
    QVariantList list;
    int r;
    while ((r = sd_bus_message_at_end(m, 0)) == 0) {
        if (list.size() == P::maxListedDevices)
            return QStringLiteral("more than %1 devices in one list").arg(P::maxListedDevices);
        const char *name = nullptr;
        const char *address = nullptr;
        if (sd_bus_message_read(m, "(ss)", &name, &address) < 0)
            return unreadable;
        QString n;
        QString a;
        if (!deviceText(name, &n) || !deviceText(address, &a))
            return QStringLiteral("a device name or address of more than %1 characters")
                .arg(P::maxDeviceText);
        list.append(QVariant(QVariantList { n, a }));
    }
    if (r < 0)
        return unreadable;
    *values = { QVariant(list) };
    return {};
}

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// A call awaiting its answer in whenCaughtUp.
struct CaughtUp
{
    QPointer<QObject> context;
    std::function<void()> done;
};

} // namespace

ConnectivitySignalReceiver::ConnectivitySignalReceiver(
    const QString &service, const QString &path, const QString &interface, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_path(path)
    , m_interface(interface)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &ConnectivitySignalReceiver::process);
}

ConnectivitySignalReceiver::~ConnectivitySignalReceiver()
{
    sd_bus_slot_unref(m_filter);
    sd_bus_flush_close_unref(m_bus);
}

bool ConnectivitySignalReceiver::open()
{
    if (m_failed)
        return false;
    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names (as QtDBus's connection).
    int r = sd_bus_open_system(&m_bus);
    if (r >= 0)
        r = sd_bus_add_filter(
            m_bus, &m_filter,
            [](sd_bus_message *m, void *self, sd_bus_error *) {
                static_cast<ConnectivitySignalReceiver *>(self)->handle(m);
                return 0;
            },
            this);
    const int fd = r >= 0 ? sd_bus_get_fd(m_bus) : -1;
    if (fd < 0) {
        close(QString::fromUtf8(std::strerror(r < 0 ? -r : -fd)));
        return false;
    }
    m_readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(
        m_readable.get(), &QSocketNotifier::activated, this, &ConnectivitySignalReceiver::process);
    connect(
        m_writable.get(), &QSocketNotifier::activated, this, &ConnectivitySignalReceiver::process);
    // The owner's changes first, then the owner now: every change after the answer arrives
    // after it, in the bus's order.
    addMatch(QStringLiteral("type='signal',sender='%1',path='%2',interface='%1',"
                            "member='NameOwnerChanged',arg0='%3'")
                 .arg(QLatin1String(busName), QLatin1String(busPath), m_service));
    readOwner();
    return m_bus != nullptr;
}

void ConnectivitySignalReceiver::close(const QString &why)
{
    Diagnostics::line(
        QStringLiteral("connectivity manager: no bus connection for its signals: %1").arg(why));
    m_failed = true;
    m_timeout.stop();
    // The notifiers may be the ones whose signal is being handled.
    if (m_readable)
        m_readable.release()->deleteLater();
    if (m_writable)
        m_writable.release()->deleteLater();
    m_filter = sd_bus_slot_unref(m_filter);
    m_bus = sd_bus_flush_close_unref(m_bus);
}

bool ConnectivitySignalReceiver::addMatch(const QString &rule)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(m_bus, busName, busPath, busName, "AddMatch", &error, nullptr,
        "s", rule.toUtf8().constData());
    if (r < 0)
        Diagnostics::line(QStringLiteral("connectivity manager: the bus refused the match %1: %2")
                              .arg(rule, text(error.message ? error.message : std::strerror(-r))));
    sd_bus_error_free(&error);
    return r >= 0;
}

void ConnectivitySignalReceiver::readOwner()
{
    sd_bus_message *reply = nullptr;
    const char *owner = nullptr;
    // An error is the name without an owner now.
    if (sd_bus_call_method(m_bus, busName, busPath, busName, "GetNameOwner", nullptr, &reply, "s",
            m_service.toUtf8().constData())
            >= 0
        && sd_bus_message_read(reply, "s", &owner) >= 0)
        m_owner = text(owner);
    else
        m_owner.clear();
    sd_bus_message_unref(reply);
}

bool ConnectivitySignalReceiver::subscribe(const QString &member, const QString &signature)
{
    if (m_expected.contains(member))
        return true;
    if (!m_bus && !open())
        return false;
    m_expected.insert(member, signature);
    const bool ok = addMatch(QStringLiteral("type='signal',sender='%1',path='%2',interface='%3',"
                                            "member='%4'")
                                 .arg(m_service, m_path, m_interface, member));
    // A call waits for its answer by reading the connection: what came before it is queued.
    rearm();
    return ok;
}

void ConnectivitySignalReceiver::whenCaughtUp(QObject *context, std::function<void()> done)
{
    auto *waiting = new CaughtUp { context, std::move(done) };
    auto answered = [](sd_bus_message *, void *userdata, sd_bus_error *) -> int {
        auto *w = static_cast<CaughtUp *>(userdata);
        if (w->context)
            w->done();
        return 0;
    };
    sd_bus_slot *slot = nullptr;
    if (!m_bus
        || sd_bus_call_method_async(
               m_bus, &slot, busName, busPath, busName, "GetId", answered, waiting, "")
            < 0) {
        // No connection, so nothing queued: as soon as the caller is back in the event loop.
        QTimer::singleShot(0, this, [waiting] {
            if (waiting->context)
                waiting->done();
            delete waiting;
        });
        return;
    }
    sd_bus_slot_set_destroy_callback(
        slot, [](void *userdata) { delete static_cast<CaughtUp *>(userdata); });
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    rearm();
}

void ConnectivitySignalReceiver::process()
{
    // Not again inside itself (a slot running a nested event loop): the outer pass goes on.
    if (!m_bus || m_processing)
        return;
    m_processing = true;
    int r;
    while ((r = sd_bus_process(m_bus, nullptr)) > 0) { }
    m_processing = false;
    if (r < 0) {
        close(QString::fromUtf8(std::strerror(-r)));
        return;
    }
    rearm();
}

void ConnectivitySignalReceiver::rearm()
{
    if (!m_bus)
        return;
    const int events = sd_bus_get_events(m_bus);
    uint64_t until = 0;
    if (events < 0 || sd_bus_get_timeout(m_bus, &until) < 0) {
        close(QStringLiteral("the connection broke"));
        return;
    }
    m_writable->setEnabled(events & POLLOUT);
    if (until == std::numeric_limits<uint64_t>::max()) {
        m_timeout.stop();
        return;
    }
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
    const uint64_t ms = until > nowUs ? (until - nowUs + 999) / 1000 : 0;
    m_timeout.start(int(std::min<uint64_t>(ms, INT_MAX)));
}

void ConnectivitySignalReceiver::handle(sd_bus_message *m)
{
    if (sd_bus_message_is_signal(m, nullptr, nullptr) <= 0)
        return;
    const QString sender = text(sd_bus_message_get_sender(m));
    const QString interface = text(sd_bus_message_get_interface(m));
    const QString member = text(sd_bus_message_get_member(m));
    if (sender == QLatin1String(busName) && interface == QLatin1String(busName)
        && member == QLatin1String("NameOwnerChanged")) {
        const char *name = nullptr;
        const char *before = nullptr;
        const char *now = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &before, &now) >= 0 && text(name) == m_service)
            m_owner = text(now);
        return;
    }
    const QString path = text(sd_bus_message_get_path(m));
    const auto expected = m_expected.constFind(member);
    // Also what reaches this connection outside the match rules (a signal sent to its unique
    // name by anyone): only the name's owner is listened to.
    if (path != m_path || interface != m_interface || expected == m_expected.constEnd()
        || m_owner.isEmpty() || sender != m_owner)
        return;

    ConnectivitySignalFields fields;
    const QString refusal = read(m, *expected, &fields);
    if (refusal.isEmpty())
        emit received(fields);
    else
        emit refused(fields, refusal);
}

QString ConnectivitySignalReceiver::read(
    sd_bus_message *m, const QString &expected, ConnectivitySignalFields *fields)
{
    fields->sender = text(sd_bus_message_get_sender(m));
    fields->path = text(sd_bus_message_get_path(m));
    fields->interface = text(sd_bus_message_get_interface(m));
    fields->member = text(sd_bus_message_get_member(m));
    fields->signature = text(sd_bus_message_get_signature(m, 1));
    fields->values.clear();
    fields->valuesOmitted = false;
    if (fields->signature != expected) {
        // Of any shape and size: copied only as far as a diagnosis needs.
        Budget copy { ConnectivitySignalFields::maxCopiedValues };
        if (const std::optional<QVariantList> values = readArguments(m, copy))
            fields->values = *values;
        else
            fields->valuesOmitted = true;
        return {};
    }
    if (fields->signature == QLatin1String("a(ss)")) {
        const QString refusal = readDeviceList(m, &fields->values);
        if (!refusal.isEmpty()) {
            fields->values.clear();
            fields->valuesOmitted = true;
        }
        return refusal;
    }
    // The other records are of a fixed size.
    if (const std::optional<QVariantList> values = readArguments(m, Budget {}))
        fields->values = *values;
    else
        fields->valuesOmitted = true;
    return {};
}
