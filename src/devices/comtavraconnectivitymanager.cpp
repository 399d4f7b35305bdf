/*
 * Turns the connectivity service's D-Bus traffic into typed Qt signals and callback results.
 * Signals come in from the receiver through handleSignal, which leaves by a stream's record or its
 * error event. Calls go out through callBool and property reads through getProperty; both check
 * the shape of the reply before they convert it and report through a CallResult. The QML overloads
 * only check the context, wrap the JavaScript function and hand over to the C++ overloads. A
 * listener has to connect before it calls subscribe, or it can miss the first signals.
 */
#include "comtavraconnectivitymanager.h"

#include "connectivitysignalreceiver.h"
#include "dbusclient.h"
#include "dbusvalues.h"
#include "diagnostics.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJSEngine>

#include <climits>
#include <optional>

namespace {

// libdbus reads INT_MAX as "no timeout": the proxy sets no time limit of its own, a call waits
// for its reply as long as the service takes.
constexpr int noTimeLimit = INT_MAX;

// A row's index is its Stream value, and it is used both ways: subscribe() indexes the table with
// the enumeration, handleSignal() gets the enumeration back from a row's position. A row out of
// order would send signals to the wrong stream.
struct StreamInfo
{
    const char *member;
    const char *signature;
};

// Expected argument signature of every signal, in the order of the Stream enumeration; "(duqbb)"
// is one structure argument.
const StreamInfo streams[] = {
    { "AvailableBiosensors", "a(ss)" },
    { "AvailableScales", "a(ss)" },
    { "BiosensorHealth", "u" },
    { "ScaleData", "(duqbb)" },
    { "ScaleHealth", "u" },
};

// A device list of the right signature as a record, refused as soon as it holds more than a
// record may. The receiver has already refused such lists on the wire; this keeps the record's
// bounds whoever hands a signal over.
std::optional<QList<DeviceListElement>> toDeviceList(const QVariant &plain, QString *refusal)
{
    using P = ComTavraConnectivityManager;
    QList<DeviceListElement> list;
    for (const QVariant &element : plain.toList()) {
        // Tested before the append, so a list of exactly 128 devices passes and the 129th element
        // refuses the whole list.
        if (list.size() == P::maxListedDevices) {
            *refusal = QStringLiteral("more than %1 devices in one list").arg(P::maxListedDevices);
            return std::nullopt;
        }
        // A missing member reads as an invalid QVariant and so as an empty string, never as an
        // access out of range.
        const QVariantList m = element.toList();
        const DeviceListElement device { m.value(0).toString(), m.value(1).toString() };
        // Lengths are counted in UTF-16 units: 256 pass, 257 refuse the whole list and not just
        // this device.
        if (device.name.size() > P::maxDeviceText || device.address.size() > P::maxDeviceText) {
            *refusal = QStringLiteral("a device name or address of more than %1 characters")
                           .arg(P::maxDeviceText);
            return std::nullopt;
        }
        list.append(device);
    }
    return list;
}

// Reads the members by position, in the order of "(duqbb)". The caller has already compared the
// signature, so nothing is checked here; a missing member becomes zero or false. The contact code
// is widened by toUInt() and cast back without loss: 0xFFFD arrives as 65533 and still equals
// ScaleDataValue::invalidContact.
ScaleDataValue toScaleData(const QVariant &plain)
{
    const QVariantList m = plain.toList();
    return { m.value(0).toDouble(), m.value(1).toUInt(), quint16(m.value(2).toUInt()),
        m.value(3).toBool(), m.value(4).toBool() };
}

// Reads the elements by position, in the order of "(snsn)"; getProperty has compared that
// signature before. The two 16-bit numbers are signed and pass through int, so -5 stays -5.
QList<BiosensorElement> toBiosensorList(const QVariant &plain)
{
    QList<BiosensorElement> list;
    for (const QVariant &element : plain.toList()) {
        const QVariantList m = element.toList();
        list.append({ m.value(0).toString(), qint16(m.value(1).toInt()), m.value(2).toString(),
            qint16(m.value(3).toInt()) });
    }
    return list;
}

// The text of a D-Bus error is optional, its name is not: falling back to the name gives the
// caller something to show.
QString errorText(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

ComTavraConnectivityManager *ComTavraConnectivityManager::instance()
{
    // Initialised by the first caller, which also fixes the connection used from then on. The
    // object has no parent and is not deleted here, so pointers to it stay valid until the process
    // ends.
    static auto *manager = new ComTavraConnectivityManager(DbusClient::connection());
    return manager;
}

ComTavraConnectivityManager *ComTavraConnectivityManager::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the singleton it gets from create() and delete it at
    // its own end, while C++ code still uses the same object.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

ComTavraConnectivityManager::ComTavraConnectivityManager(
    const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_receiver(new ConnectivitySignalReceiver(serviceName, objectPath, interfaceName, this))
{
    // Signals the receiver accepts, including those of a wrong signature, take the default empty
    // refusal; handleSignal tells the two apart.
    connect(m_receiver, &ConnectivitySignalReceiver::received, this,
        [this](const ConnectivitySignalFields &fields) { handleSignal(fields); });
    connect(m_receiver, &ConnectivitySignalReceiver::refused, this,
        [this](const ConnectivitySignalFields &fields, const QString &refusal) {
            handleSignal(fields, refusal);
        });
    // Registration lets the records be stored in a QVariant and delivered through queued
    // connections.
    qRegisterMetaType<ComTavraConnectivityManagerAvailableBiosensors>();
    qRegisterMetaType<ComTavraConnectivityManagerAvailableScales>();
    qRegisterMetaType<ComTavraConnectivityManagerBiosensorHealth>();
    qRegisterMetaType<ComTavraConnectivityManagerScaleData>();
    qRegisterMetaType<ComTavraConnectivityManagerScaleHealth>();
    qRegisterMetaType<ConnectivitySignalError>();
}

// --- streams -----------------------------------------------------------------------------------

void ComTavraConnectivityManager::subscribe(Stream stream)
{
    const QString member = QString::fromLatin1(streams[int(stream)].member);
    // Several listeners may ask for the same stream; the later requests end here, since one match
    // rule serves them all.
    if (m_subscribed.contains(member))
        return;
    m_subscribed.insert(member);
    // The receiver's match rule names the well-known name as sender: the bus delivers the
    // current owner's signals, also a restarted service's, without a new subscription. No
    // signature is given, so every signature arrives and is checked.
    if (!m_receiver->subscribe(member, QString::fromLatin1(streams[int(stream)].signature)))
        qWarning("connectivity manager: cannot subscribe to %s", qPrintable(member));
}

// The question has to go over the receiver's own connection: the bus answers it behind the signals
// it queued there earlier. An answer on `m_connection` would say nothing about that order.
void ComTavraConnectivityManager::whenSignalsCaughtUp(QObject *context, std::function<void()> done)
{
    m_receiver->whenCaughtUp(context, std::move(done));
}

// The checks run from cheap to costly: which stream, which signature, which refusal, and only then
// the conversion. One call emits at most one signal, a record or an error.
void ComTavraConnectivityManager::handleSignal(
    const ConnectivitySignalFields &fields, const QString &refusal)
{
    const StreamInfo *stream = nullptr;
    for (const StreamInfo &s : streams) {
        if (fields.member == QLatin1String(s.member))
            stream = &s;
    }
    // A signal of no known stream, or from another path or interface, is dropped without an error
    // event, because there is no stream to report it on. The sender is not compared here; the
    // receiver does that.
    if (!stream || fields.interface != interfaceName || fields.path != objectPath)
        return;

    // The distance from the first row is the enumeration value: the row of BiosensorHealth is two
    // rows on, which gives Stream(2).
    const Stream which = Stream(stream - streams);
    const QString expected = QString::fromLatin1(stream->signature);
    // This comes before anything reads the values, because the conversions below rely on the
    // promised shape. The error keeps the received values and has an empty refusal, so its message
    // names both signatures.
    if (fields.signature != expected) {
        emitError(which, { fields, expected, {} });
        return;
    }

    QString why = refusal;
    std::optional<QList<DeviceListElement>> list;
    // A refusal from the receiver skips the conversion, as its values have been cleared already.
    // Only the two device lists can vary in size; the other records have a fixed number of
    // members.
    if (why.isEmpty() && (which == Stream::AvailableBiosensors || which == Stream::AvailableScales))
        list = toDeviceList(fields.values.value(0), &why);
    if (!why.isEmpty()) {
        Diagnostics::lineCounted(QStringLiteral("connectivity manager: ") + fields.member,
            QStringLiteral("connectivity manager: %1 signal refused: %2").arg(fields.member, why));
        // The fields are const and may have other readers, so a copy is emptied. The flag lets a
        // reader tell values left out from a signal without arguments.
        ConnectivitySignalFields header = fields;
        header.values.clear();
        header.valuesOmitted = true;
        emitError(which, { std::move(header), expected, why });
        return;
    }

    const QVariant argument = fields.values.value(0);
    switch (which) {
    case Stream::AvailableBiosensors:
        // `list` holds a value here: toDeviceList returns nullopt only together with a reason, and
        // a reason has returned above.
        emit availableBiosensors({ fields, std::move(*list) });
        return;
    case Stream::AvailableScales:
        emit availableScales({ fields, std::move(*list) });
        return;
    case Stream::BiosensorHealth:
        emit biosensorHealth({ fields, argument.toUInt() });
        return;
    case Stream::ScaleData:
        emit scaleData({ fields, toScaleData(argument) });
        return;
    case Stream::ScaleHealth:
        emit scaleHealth({ fields, argument.toUInt() });
        return;
    }
}

// Each stream has its own error signal, so a listener hears only of failures in the stream it
// follows. A new Stream value needs a case here and in handleSignal.
void ComTavraConnectivityManager::emitError(Stream stream, const ConnectivitySignalError &error)
{
    switch (stream) {
    case Stream::AvailableBiosensors:
        emit availableBiosensorsError(error);
        break;
    case Stream::AvailableScales:
        emit availableScalesError(error);
        break;
    case Stream::BiosensorHealth:
        emit biosensorHealthError(error);
        break;
    case Stream::ScaleData:
        emit scaleDataError(error);
        break;
    case Stream::ScaleHealth:
        emit scaleHealthError(error);
        break;
    }
}

// --- methods -----------------------------------------------------------------------------------

void ComTavraConnectivityManager::callBool(
    const QString &member, const QVariantList &args, QObject *context, ResultCallback<bool> done)
{
    // No header flags: a reply is expected, auto-start is allowed, no interactive authorisation.
    QDBusMessage call
        = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, member);
    call.setArguments(args);
    // The context owns the watcher: when it is destroyed the watcher goes too and `done` never
    // runs, though the call already sent is not taken back. With a null context the proxy is the
    // owner.
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call, noTimeLimit), context ? context : this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [member, done = std::move(done)](QDBusPendingCallWatcher *w) {
            // Deleted later, not at once, because this runs inside the watcher's own signal and
            // still reads the reply from it.
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            // Errors are sorted out first: an error reply usually carries a string, and would
            // otherwise be reported as a wrong signature.
            if (reply.type() == QDBusMessage::ErrorMessage) {
                done(CallResult<bool>::failure(reply.errorName(), errorText(reply)));
            } else if (reply.signature() != QLatin1String("b")) {
                done(CallResult<bool>::failure(replySignatureError,
                    QStringLiteral("reply of %1.%2 has signature \"%3\", expected \"b\"")
                        .arg(interfaceName, member, reply.signature())));
            } else {
                // The signature "b" means exactly one argument, so constFirst() has an element. A
                // `false` from the service is still a success: ok() speaks of the call, the value
                // of the service's answer.
                done(CallResult<bool>::success(reply.arguments().constFirst().toBool()));
            }
        });
}

void ComTavraConnectivityManager::callPairScale(
    const QString &address, QObject *context, ResultCallback<bool> done)
{
    callBool(QStringLiteral("PairScale"), { address }, context, std::move(done));
}

void ComTavraConnectivityManager::callUnpairScale(QObject *context, ResultCallback<bool> done)
{
    callBool(QStringLiteral("UnpairScale"), {}, context, std::move(done));
}

void ComTavraConnectivityManager::callPairBiosensor(
    const QString &address, QObject *context, ResultCallback<bool> done)
{
    callBool(QStringLiteral("PairBiosensor"), { address }, context, std::move(done));
}

void ComTavraConnectivityManager::callUnpairBiosensor(QObject *context, ResultCallback<bool> done)
{
    callBool(QStringLiteral("UnpairBiosensor"), {}, context, std::move(done));
}

// --- properties --------------------------------------------------------------------------------

void ComTavraConnectivityManager::getProperty(const QString &name, const QString &signature,
    QObject *context, std::function<void(const CallResult<QVariant> &)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes the interface and the property name as two strings; the call itself is addressed
    // to the standard properties interface.
    call.setArguments({ interfaceName, name });
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call, noTimeLimit), context ? context : this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [name, signature, done = std::move(done)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            const QString qualified = interfaceName + QLatin1Char('.') + name;
            if (reply.type() == QDBusMessage::ErrorMessage) {
                done(CallResult<QVariant>::failure(reply.errorName(), errorText(reply)));
                return;
            }
            // Get wraps each property in a variant, so the reply's signature says nothing of the
            // property's type. Hence two checks with two error names: this one for the envelope,
            // the next for its content.
            if (reply.signature() != QLatin1String("v")) {
                done(CallResult<QVariant>::failure(replySignatureError,
                    QStringLiteral("reply of org.freedesktop.DBus.Properties.Get for %1 has "
                                   "signature \"%2\", expected \"v\"")
                        .arg(qualified, reply.signature())));
                return;
            }
            const QVariant inner
                = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
            const QString actual = DbusValues::signatureOf(inner);
            // A Version sent as a number would fail here with signature "u" where "s" is expected,
            // before a caller could convert it by accident.
            if (actual != signature) {
                done(CallResult<QVariant>::failure(propertySignatureError,
                    QStringLiteral("property %1 has signature \"%2\", expected \"%3\"")
                        .arg(qualified, actual, signature)));
                return;
            }
            // Plain values have structures and arrays as lists, the form toBiosensorList walks
            // through.
            done(CallResult<QVariant>::success(DbusValues::plain(inner)));
        });
}

void ComTavraConnectivityManager::getVersion(QObject *context, ResultCallback<QString> done)
{
    getProperty(QStringLiteral("Version"), QStringLiteral("s"), context,
        [done = std::move(done)](const CallResult<QVariant> &r) {
            // The value is dereferenced only on success; a failure passes on its name and text
            // unchanged.
            done(r.ok() ? CallResult<QString>::success(r.value->toString())
                        : CallResult<QString>::failure(r.errorName, r.errorMessage));
        });
}

void ComTavraConnectivityManager::getBiosensor(
    QObject *context, ResultCallback<QList<BiosensorElement>> done)
{
    getProperty(QStringLiteral("Biosensor"), QStringLiteral("a(snsn)"), context,
        [done = std::move(done)](const CallResult<QVariant> &r) {
            using Result = CallResult<QList<BiosensorElement>>;
            done(r.ok() ? Result::success(toBiosensorList(*r.value))
                        : Result::failure(r.errorName, r.errorMessage));
        });
}

// --- QML entry points --------------------------------------------------------------------------

template<typename T>
ResultCallback<T> ComTavraConnectivityManager::jsCallback(QObject *context, QJSValue callback)
{
    // The watcher is a child of the context, so this runs only while the context lives; the
    // result object is made in the context's own engine.
    return [context, callback](const CallResult<T> &r) mutable {
        // There is no engine when the context does not belong to one; the result is then dropped,
        // as it is when the script passed something other than a function.
        QJSEngine *engine = qjsEngine(context);
        if (!engine || !callback.isCallable())
            return;
        QJSValue result = engine->newObject();
        result.setProperty(QStringLiteral("ok"), r.ok());
        // On failure the value becomes undefined, so a script should look at `ok` first.
        result.setProperty(QStringLiteral("value"),
            engine->toScriptValue(r.ok() ? QVariant::fromValue(*r.value) : QVariant()));
        result.setProperty(QStringLiteral("errorName"), r.errorName);
        result.setProperty(QStringLiteral("errorMessage"), r.errorMessage);
        callback.call({ result });
    };
}

// The C++ overloads accept a null context, but a QML call needs it twice: for the engine that
// builds the result and for the lifetime that guards the callback.
bool ComTavraConnectivityManager::checkContext(QObject *context, const char *operation)
{
    if (context)
        return true;
    Diagnostics::line(QStringLiteral("connectivity manager: %1 from QML without a context object; "
                                     "not called")
                          .arg(QLatin1String(operation)));
    return false;
}

void ComTavraConnectivityManager::callPairScale(
    QObject *context, const QString &address, const QJSValue &callback)
{
    if (checkContext(context, "callPairScale"))
        callPairScale(address, context, jsCallback<bool>(context, callback));
}

void ComTavraConnectivityManager::callUnpairScale(QObject *context, const QJSValue &callback)
{
    // The type jsCallback returns selects the C++ overload. Passing `callback` itself would choose
    // this method again and recurse without end.
    if (checkContext(context, "callUnpairScale"))
        callUnpairScale(context, jsCallback<bool>(context, callback));
}

void ComTavraConnectivityManager::callPairBiosensor(
    QObject *context, const QString &address, const QJSValue &callback)
{
    if (checkContext(context, "callPairBiosensor"))
        callPairBiosensor(address, context, jsCallback<bool>(context, callback));
}

void ComTavraConnectivityManager::callUnpairBiosensor(QObject *context, const QJSValue &callback)
{
    if (checkContext(context, "callUnpairBiosensor"))
        callUnpairBiosensor(context, jsCallback<bool>(context, callback));
}

void ComTavraConnectivityManager::getVersion(QObject *context, const QJSValue &callback)
{
    if (checkContext(context, "getVersion"))
        getVersion(context, jsCallback<QString>(context, callback));
}
