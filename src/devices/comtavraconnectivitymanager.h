#pragma once

#include "connectivityrecords.h"
#include "connresult.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJSValue>
#include <QObject>
#include <QSet>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// `tavraConnManager`: the proxy of the connectivity-manager service, which owns the scale and the
// biosensor. Calls and property reads complete asynchronously on the UI thread through a callback
// (dropped when its context object is gone). The five event streams are Qt signals; each has an
// error signal for signals that arrive with the wrong argument signature. A stream subscribes on
// the bus when its first listener connects and stays subscribed for the life of the process;
// signals are taken only from the current owner of the service's well-known name.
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

    // The process-wide proxy on `dbusClient`, built on first use.
    static ComTavraConnectivityManager *instance();
    static ComTavraConnectivityManager *create(QQmlEngine *, QJSEngine *);

    explicit ComTavraConnectivityManager(
        const QDBusConnection &connection, QObject *parent = nullptr);

    void callPairScale(const QString &address, QObject *context, ConnCallback<bool> done);
    void callUnpairScale(QObject *context, ConnCallback<bool> done);
    void callPairBiosensor(const QString &address, QObject *context, ConnCallback<bool> done);
    void callUnpairBiosensor(QObject *context, ConnCallback<bool> done);
    void getVersion(QObject *context, ConnCallback<QString> done);
    void getBiosensor(QObject *context, ConnCallback<QList<BiosensorElement>> done);

    // For QML pages: the callback gets one object { ok, value, errorName, errorMessage }.
    Q_INVOKABLE void callPairScale(const QString &address, const QJSValue &callback);
    Q_INVOKABLE void callUnpairScale(const QJSValue &callback);
    Q_INVOKABLE void callPairBiosensor(const QString &address, const QJSValue &callback);
    Q_INVOKABLE void callUnpairBiosensor(const QJSValue &callback);
    Q_INVOKABLE void getVersion(const QJSValue &callback);

    // Members whose bus subscription is in force (tests and diagnostics).
    QSet<QString> subscribedMembers() const { return m_subscribed; }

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

protected:
    void connectNotify(const QMetaMethod &signal) override;

private slots:
    void onSignal(const QDBusMessage &message);

private:
    void subscribe(const QString &member);
    void callBool(
        const QString &member, const QVariantList &args, QObject *context, ConnCallback<bool> done);
    void getProperty(const QString &name, const QString &signature, QObject *context,
        std::function<void(const ConnResult<QVariant> &)> done);
    template<typename T>
    ConnCallback<T> jsCallback(QJSValue callback);
    QJSValue toJs(
        bool ok, const QVariant &value, const QString &errorName, const QString &errorMessage);

    QDBusConnection m_connection;
    QSet<QString> m_subscribed;
};
