#pragma once

#include <QDBusConnection>
#include <QObject>

// `login1Client`: systemd-logind's manager object on the shell's shared system-bus connection
// (org.freedesktop.login1 at /org/freedesktop/login1), built on first use and kept for the life
// of the process. It also owns the power page's pending requests, which must outlive the page.
class Login1Client : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.login1");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.login1.Manager");

    static Login1Client *instance();
    explicit Login1Client(const QDBusConnection &connection, QObject *parent = nullptr);

    // Calls `method` ("Reboot" or "PowerOff") with interactive = true after `delayMs`, whatever
    // happens to the page that asked. The reply is not waited for by anyone; a refusal is
    // printed once and otherwise ignored (the device simply stays up).
    void callLater(const QString &method, int delayMs);

signals:
    // The call has gone out (tests and the tour watch it).
    void called(const QString &method);

private:
    void call(const QString &method);

    QDBusConnection m_connection;
};
