#include "comtavraconnectivitymanager.h"

#include "dbusclient.h"
#include "dbusvalues.h"
#include "diagnostics.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJSEngine>

#include <QDBusArgument>

#include <QTimer>

#include <climits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>

namespace {

// libdbus reads INT_MAX as "no timeout": the proxy sets no time limit of its own, a call waits
// for its reply as long as the service takes.
constexpr int noTimeLimit = INT_MAX;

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

// A device list of the right signature, read straight from the message and refused as soon as it
// holds more than a record may: no more of it is converted.
std::optional<QList<DeviceListElement>> readDeviceList(const QVariant &argument, QString *refusal)
{
    using P = ComTavraConnectivityManager;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(argument);
    QList<DeviceListElement> list;
    // Every begin is ended, also on a refusal: an argument left inside a container keeps the
    // whole message alive, and once received messages alive pass the connection's limit (63 MB)
    // libdbus stops reading the shared bus connection.
    arg.beginArray();
    while (!arg.atEnd()) {
        if (list.size() == P::maxListedDevices) {
            *refusal = QStringLiteral("more than %1 devices in one list").arg(P::maxListedDevices);
            break;
        }
        DeviceListElement element;
        arg.beginStructure();
        arg >> element.name >> element.address;
        arg.endStructure();
        if (element.name.size() > P::maxDeviceText || element.address.size() > P::maxDeviceText) {
            *refusal = QStringLiteral("a device name or address of more than %1 characters")
                           .arg(P::maxDeviceText);
            break;
        }
        list.append(element);
    }
    arg.endArray();
    if (!refusal->isEmpty())
        return std::nullopt;
    return list;
}

ScaleDataValue toScaleData(const QVariant &plain)
{
    const QVariantList m = plain.toList();
    return { m.value(0).toDouble(), m.value(1).toUInt(), quint16(m.value(2).toUInt()),
        m.value(3).toBool(), m.value(4).toBool() };
}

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

QString errorText(const QDBusMessage &reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

ComTavraConnectivityManager *ComTavraConnectivityManager::instance()
{
    static auto *manager = new ComTavraConnectivityManager(DbusClient::connection());
    return manager;
}

ComTavraConnectivityManager *ComTavraConnectivityManager::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

ComTavraConnectivityManager::ComTavraConnectivityManager(
    const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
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
    if (m_subscribed.contains(member))
        return;
    m_subscribed.insert(member);
    // With the well-known name as sender, QtDBus adds the match rule once, looks up the name's
    // owner and follows NameOwnerChanged: only the current owner's signals reach onSignal, and a
    // restarted service is matched again without a new subscription. No signature is given, so
    // every signature arrives here and is checked below.
    const bool ok = m_connection.connect(
        serviceName, objectPath, interfaceName, member, this, SLOT(onSignal(QDBusMessage)));
    if (!ok)
        qWarning("connectivity manager: cannot subscribe to %s", qPrintable(member));
}

void ComTavraConnectivityManager::onSignal(const QDBusMessage &message)
{
    const QString member = message.member();
    const StreamInfo *stream = nullptr;
    for (const StreamInfo &s : streams) {
        if (member == QLatin1String(s.member))
            stream = &s;
    }
    if (!stream || message.interface() != interfaceName || message.path() != objectPath)
        return;

    // The signature first: a signal of the wrong shape is not converted beyond what a diagnosis
    // needs, whatever its size.
    const Stream which = Stream(stream - streams);
    if (message.signature() != QLatin1String(stream->signature)) {
        ConnectivitySignalFields fields
            = ConnectivitySignalFields::from(message, ConnectivitySignalFields::maxCopiedValues);
        if (fields.valuesOmitted)
            releaseFreedMemoryLater();
        emitError(which, { std::move(fields), QString::fromLatin1(stream->signature), {} });
        return;
    }

    const QVariant argument = message.arguments().value(0);
    switch (which) {
    case Stream::AvailableBiosensors:
    case Stream::AvailableScales: {
        QString refusal;
        std::optional<QList<DeviceListElement>> list = readDeviceList(argument, &refusal);
        if (!list) {
            Diagnostics::lineCounted(QStringLiteral("connectivity manager: ") + member,
                QStringLiteral("connectivity manager: %1 signal refused: %2").arg(member, refusal));
            releaseFreedMemoryLater();
            emitError(which,
                { ConnectivitySignalFields::from(message, 0),
                    QString::fromLatin1(stream->signature), refusal });
            return;
        }
        ConnectivitySignalFields fields = ConnectivitySignalFields::from(message);
        if (which == Stream::AvailableBiosensors)
            emit availableBiosensors({ std::move(fields), std::move(*list) });
        else
            emit availableScales({ std::move(fields), std::move(*list) });
        return;
    }
    case Stream::BiosensorHealth:
        emit biosensorHealth({ ConnectivitySignalFields::from(message), argument.toUInt() });
        return;
    case Stream::ScaleData:
        emit scaleData(
            { ConnectivitySignalFields::from(message), toScaleData(DbusValues::plain(argument)) });
        return;
    case Stream::ScaleHealth:
        emit scaleHealth({ ConnectivitySignalFields::from(message), argument.toUInt() });
        return;
    }
}

void ComTavraConnectivityManager::releaseFreedMemoryLater()
{
    // A large signal is freed only after every slot has seen it: QtDBus has already converted
    // part of it (a list of strings becomes millions of small allocations), which glibc keeps in
    // the heap once freed, leaving the shell near its memory limit for good. Once the message is
    // gone the free pages go back to the system. QtDBus's own thread lets go of its copy only
    // after it has handed the signal over, later on a loaded board: a second's margin.
    if (m_trimPending)
        return;
    m_trimPending = true;
    QTimer::singleShot(1000, this, [this] {
        m_trimPending = false;
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
}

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
    auto *watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call, noTimeLimit), context ? context : this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [member, done = std::move(done)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
                done(CallResult<bool>::failure(reply.errorName(), errorText(reply)));
            } else if (reply.signature() != QLatin1String("b")) {
                done(CallResult<bool>::failure(replySignatureError,
                    QStringLiteral("reply of %1.%2 has signature \"%3\", expected \"b\"")
                        .arg(interfaceName, member, reply.signature())));
            } else {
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
            if (actual != signature) {
                done(CallResult<QVariant>::failure(propertySignatureError,
                    QStringLiteral("property %1 has signature \"%2\", expected \"%3\"")
                        .arg(qualified, actual, signature)));
                return;
            }
            done(CallResult<QVariant>::success(DbusValues::plain(inner)));
        });
}

void ComTavraConnectivityManager::getVersion(QObject *context, ResultCallback<QString> done)
{
    getProperty(QStringLiteral("Version"), QStringLiteral("s"), context,
        [done = std::move(done)](const CallResult<QVariant> &r) {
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
        QJSEngine *engine = qjsEngine(context);
        if (!engine || !callback.isCallable())
            return;
        QJSValue result = engine->newObject();
        result.setProperty(QStringLiteral("ok"), r.ok());
        result.setProperty(QStringLiteral("value"),
            engine->toScriptValue(r.ok() ? QVariant::fromValue(*r.value) : QVariant()));
        result.setProperty(QStringLiteral("errorName"), r.errorName);
        result.setProperty(QStringLiteral("errorMessage"), r.errorMessage);
        callback.call({ result });
    };
}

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
