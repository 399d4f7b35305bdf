#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>

class QTimer;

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
    // happens to the page that asked. A refusal (polkit) or an unreachable logind is told to the
    // user on the shell-wide snack bar in plain words, before any announcement still waiting;
    // an inhibitor lock in the way reads "The device is busy; try again shortly". The reason goes
    // to the diagnostic line. "OperationInProgress" (a second tap, or Shutdown after Reboot,
    // while the device already goes down) is not a refusal: the device is doing what was asked.
    void callLater(const QString &method, int delayMs);

    // The waits not yet over, in ms as asked (the tests check the announced 5 s here).
    QList<int> pendingDelays() const;

    // The snack bar's words for a refused `method`.
    static QString refusalText(const QString &method);
    static inline const QString busyText = QStringLiteral("The device is busy; try again shortly");

signals:
    // The call has gone out (tests and the tour watch it).
    void called(const QString &method);
    // logind took the call (or had a shutdown under way already).
    void accepted(const QString &method);
    // logind answered the call with an error, or did not answer.
    void refused(const QString &method);

private:
    void call(const QString &method);
    // Says the refusal: busy when a block inhibitor for shutdown is held (logind before 255
    // reports it as a polkit refusal of the ignore-inhibit action), else the plain refusal.
    void tellRefusal(const QString &method, bool inhibited);

    QDBusConnection m_connection;
    QList<QTimer *> m_pending;
};
