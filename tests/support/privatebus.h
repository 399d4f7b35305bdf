#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private system bus for one test process: a real dbus-daemon in the system-bus role on a
// private socket, with python-dbusmock's stand-ins (and the connectivity-manager simulator) on it.
// start() exports DBUS_SYSTEM_BUS_ADDRESS, so it must run before anything touches the system bus
// (libnm and QtDBus cache their connection for the life of the process).
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();

    bool start();
    // Where start() will listen: a client pointed here before start() finds no bus yet.
    QString plannedAddress() const;
    QString address() const { return m_address; }
    // A connection of the test's own to the private bus (for driving the stand-ins).
    QDBusConnection connection() const;

    bool startNetworkManager(const QJsonObject &parameters = {});
    bool startLogind();
    // Any other service (the connectivity-manager simulator); waits until it owns busName.
    bool startService(const QString &key, const QString &program, const QStringList &arguments,
        const QString &busName);
    void stopService(const QString &key);
    QProcess *service(const QString &key) const { return m_services.value(key); }
    bool waitForName(
        const QString &busName, QProcess *owner = nullptr, int timeoutMs = 15000) const;

    // NetworkManager stand-in controls (dbusmock's mock interface).
    QDBusMessage callMock(const QString &method, const QVariantList &args) const;
    QString addWiFiDevice(const QString &name, uint state = 30);
    QString addAccessPoint(const QString &device, const QString &name, const QString &ssid,
        uchar strength, uint security);
    QString addWiFiConnection(const QString &device, const QString &name, const QString &ssid,
        const QString &keyMgmt = QStringLiteral("wpa-psk"));
    bool setNmProperty(
        const QString &path, const QString &interface, const QString &name, const QVariant &value);

    static QString standinsDir();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QMap<QString, QProcess *> m_services;
};
