#pragma once

#include "callresult.h"
#include "connectivityrecords.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJSValue>
#include <QObject>
#include <QSet>
#include <functional>
#include <qqmlintegration.h>

class ConnectivitySignalReceiver;
class QQmlEngine;
class QJSEngine;

// `tavraConnManager`: the proxy of the connectivity-manager service, which owns the scale and the
// biosensor. Calls and property reads complete asynchronously on the UI thread through a callback
// (dropped when its context object is gone). The five event streams are Qt signals; each has an
// error signal for signals that arrive with the wrong argument signature. A listener connects to
// the Qt signal and then calls subscribe(): the bus subscription is made on first use and stays
// for the life of the process; signals are taken only from the current owner of the service's
// well-known name. The signals arrive on a bus connection of their own
// (ConnectivitySignalReceiver), checked before they are converted; the calls and property reads go
// through `connection`.
class ComTavraConnectivityManager : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TavraConnManager)
    QML_SINGLETON
public:
    static inline const QString serviceName = QStringLiteral("com.Tavra.Connectivity.Manager");
    static inline const QString objectPath = QStringLiteral("/com/Tavra/Connectivity/Manager");
    static inline const QString interfaceName = QStringLiteral("com.Tavra.Connectivity.Manager");
    // Errors of the proxy's own (the service answered, but not in the promised shape).
    static inline const QString replySignatureError
        = QStringLiteral("com.Tavra.Shell.Error.ReplySignature");
    static inline const QString propertySignatureError
        = QStringLiteral("com.Tavra.Shell.Error.PropertySignature");

    // What a device list record holds at most: more devices of one kind than the devices page
    // could show, names and addresses as long as a device's own (a Bluetooth name is at most
    // 248 bytes). A list beyond either is refused with a line, not converted.
    static constexpr qsizetype maxListedDevices = 128;
    static constexpr qsizetype maxDeviceText = 256;

    // The process-wide proxy on `dbusClient`, built on first use.
    static ComTavraConnectivityManager *instance();
    static ComTavraConnectivityManager *create(QQmlEngine *, QJSEngine *);

    enum class Stream {
        AvailableBiosensors,
        AvailableScales,
        BiosensorHealth,
        ScaleData,
        ScaleHealth
    };

    explicit ComTavraConnectivityManager(
        const QDBusConnection &connection, QObject *parent = nullptr);

    // Makes the stream's bus subscription if it is not in force yet. An explicit step, not a
    // side effect of connecting: QObject::connectNotify may not re-enter connection code.
    void subscribe(Stream stream);

    void callPairScale(const QString &address, QObject *context, ResultCallback<bool> done);
    void callUnpairScale(QObject *context, ResultCallback<bool> done);
    void callPairBiosensor(const QString &address, QObject *context, ResultCallback<bool> done);
    void callUnpairBiosensor(QObject *context, ResultCallback<bool> done);
    void getVersion(QObject *context, ResultCallback<QString> done);
    void getBiosensor(QObject *context, ResultCallback<QList<BiosensorElement>> done);

    // For QML: the callback gets one object { ok, value, errorName, errorMessage }. `context` is
    // the calling QML object: a reply that arrives after it is gone runs no JavaScript. Without
    // a context the call is not made.
    Q_INVOKABLE void callPairScale(
        QObject *context, const QString &address, const QJSValue &callback);
    Q_INVOKABLE void callUnpairScale(QObject *context, const QJSValue &callback);
    Q_INVOKABLE void callPairBiosensor(
        QObject *context, const QString &address, const QJSValue &callback);
    Q_INVOKABLE void callUnpairBiosensor(QObject *context, const QJSValue &callback);
    Q_INVOKABLE void getVersion(QObject *context, const QJSValue &callback);

    // Members whose bus subscription is in force (tests and diagnostics).
    QSet<QString> subscribedMembers() const { return m_subscribed; }
    // `done` runs once every signal the bus queued for the proxy before now has been handled,
    // unless `context` is gone first (tests: "nothing more arrived").
    void whenSignalsCaughtUp(QObject *context, std::function<void()> done);

    // A signal of the service as the receiver hands it over (and the connectivity fuzzer feeds
    // it): a stream's record, or its error event when the signature is another or `refusal`
    // (or the record's own bounds) says it holds more than a record may.
    void handleSignal(const ConnectivitySignalFields &fields, const QString &refusal = {});

signals:
    void availableBiosensors(const ComTavraConnectivityManagerAvailableBiosensors &record);
    void availableScales(const ComTavraConnectivityManagerAvailableScales &record);
    void biosensorHealth(const ComTavraConnectivityManagerBiosensorHealth &record);
    void scaleData(const ComTavraConnectivityManagerScaleData &record);
    void scaleHealth(const ComTavraConnectivityManagerScaleHealth &record);

    void availableBiosensorsError(const ConnectivitySignalError &error);
    void availableScalesError(const ConnectivitySignalError &error);
    void biosensorHealthError(const ConnectivitySignalError &error);
    void scaleDataError(const ConnectivitySignalError &error);
    void scaleHealthError(const ConnectivitySignalError &error);

private:
    void emitError(Stream stream, const ConnectivitySignalError &error);
    void callBool(const QString &member, const QVariantList &args, QObject *context,
        ResultCallback<bool> done);
    void getProperty(const QString &name, const QString &signature, QObject *context,
        std::function<void(const CallResult<QVariant> &)> done);
    template<typename T>
    static ResultCallback<T> jsCallback(QObject *context, QJSValue callback);
    static bool checkContext(QObject *context, const char *operation);

    QDBusConnection m_connection;
    ConnectivitySignalReceiver *m_receiver;
    QSet<QString> m_subscribed;
};
