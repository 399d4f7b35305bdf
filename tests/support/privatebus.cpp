#include "privatebus.h"

#include "failtest.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace {

const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kConnectionName = QStringLiteral("tavra-test-private-bus");

// Stand-ins must not outlive a test that crashes.
void dieWithParent(QProcess &process)
{
    // The modifier runs in the child between fork and exec, and the setting survives exec. It only
    // takes effect when installed before start().
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

QString PrivateBus::standinsDir()
{
    return QStringLiteral(TAVRA_STANDINS_DIR);
}

PrivateBus::~PrivateBus()
{
    // keys() returns a list of its own, so stopService() can take entries out of the map while the
    // loop runs.
    for (const QString &key : m_services.keys())
        stopService(key);
    QDBusConnection::disconnectFromBus(kConnectionName);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
    }
}

bool PrivateBus::start()
{
    if (!m_dir.isValid())
        return false;
    const QString socket = m_dir.filePath(QStringLiteral("system_bus_socket"));
    const QString config = m_dir.filePath(QStringLiteral("system.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral(
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/>
    <allow send_type="method_call"/><allow send_type="signal"/>
    <allow send_type="method_return"/><allow send_type="error"/>
    <allow receive_type="method_call"/><allow receive_type="signal"/>
    <allow receive_type="method_return"/><allow receive_type="error"/>
  </policy>
</busconfig>
)")
                   .arg(socket)
                   .toUtf8());
    // Closing flushes QFile's buffer; the daemon reads this file as soon as it starts.
    file.close();

    dieWithParent(m_daemon);
    // Standard output carries the address line read below, so the daemon's error output must not
    // be mixed into it.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(5000))
        return false;
    // The printed address doubles as the sign that the daemon is up. canReadLine() holds out for a
    // whole line, so an address that arrives in pieces is not read half finished. With no output
    // by the deadline the address stays empty and start() returns false.
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    // Services started later inherit both variables. "disabled:" names no usable transport, so an
    // attempt at the session bus fails instead of reaching the desktop's real one.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return connection().isConnected();
}

QString PrivateBus::plannedAddress() const
{
    // Must name the same socket path as start() writes into the configuration. The address stored
    // by start() comes from the daemon and may carry a guid as well.
    return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("system_bus_socket"));
}

QDBusConnection PrivateBus::connection() const
{
    // connectToBus() returns the existing connection when the name is already taken, so repeated
    // calls share one connection and the address counts only for the first.
    return QDBusConnection::connectToBus(m_address, kConnectionName);
}

bool PrivateBus::waitForName(const QString &busName, QProcess *owner, int timeoutMs) const
{
    // The name is checked before the owner's state. An owner known to have ended stops the wait
    // early; without an owner only the timeout does.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (connection().interface()->isServiceRegistered(busName))
            return true;
        if (owner && owner->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return false;
}

bool PrivateBus::startService(const QString &key, const QString &program,
    const QStringList &arguments, const QString &busName)
{
    // A key stands for one process at a time: without this, insert() below would drop the pointer
    // to the old one, which would go on running and holding its bus name.
    stopService(key);
    auto *process = new QProcess;
    dieWithParent(*process);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    // Recorded before the waits, so a process that fails to start or never takes its name is still
    // stopped and freed, by stopService() or the destructor.
    m_services.insert(key, process);
    return process->waitForStarted(5000) && waitForName(busName, process);
}

void PrivateBus::stopService(const QString &key)
{
    // take() removes the entry and gives nullptr for an unknown key, so stopping a service twice,
    // or one never started, does nothing.
    QProcess *process = m_services.take(key);
    if (!process)
        return;
    // A process ended by SIGKILL also reports CrashExit. This flag tells the two apart, and the
    // message below tests it first so that it names the real cause.
    bool killed = false;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            killed = true;
        }
        process->waitForFinished(5000);
    }
    // The project's own services end cleanly on SIGTERM; in the sanitizer build an error or a
    // leak they report makes their exit status non-zero, and that fails the test that ran them.
    // (dbusmock's stand-ins die of the signal: theirs is not looked at.)
    if (QFileInfo(process->program()).fileName().startsWith(QLatin1String("tavra-"))
        && (killed || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)) {
        const QByteArray why
            = QStringLiteral("%1 (%2) %3")
                  .arg(key, process->program(),
                      killed ? QStringLiteral("did not end on SIGTERM")
                          : process->exitStatus() != QProcess::NormalExit
                          ? QStringLiteral("crashed")
                          : QStringLiteral("exited with status %1").arg(process->exitCode()))
                  .toLocal8Bit();
        // (After the last test function the bus, a member of the test object, ends the process.)
        failTest(why, __FILE__, __LINE__);
    }
    // Within a test function failTest() returns, so the process object is still freed after a
    // reported failure.
    delete process;
}

bool PrivateBus::startNetworkManager(const QJsonObject &parameters)
{
    QStringList args { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
        QStringLiteral("--template"), standinsDir() + QStringLiteral("/tavra_networkmanager.py") };
    if (!parameters.isEmpty())
        args << QStringLiteral("--parameters")
             << QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    return startService(QStringLiteral("nm"), QStringLiteral("/usr/bin/python3"), args,
        QStringLiteral("org.freedesktop.NetworkManager"));
}

bool PrivateBus::startLogind()
{
    return startService(QStringLiteral("logind"), QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
            QStringLiteral("--template"), QStringLiteral("logind") },
        QStringLiteral("org.freedesktop.login1"));
}

QDBusMessage PrivateBus::callMock(const QString &method, const QVariantList &args) const
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
            QStringLiteral("/org/freedesktop"), kMockInterface, method);
    call.setArguments(args);
    // Blocks for up to 10 seconds without running the event loop, so signals caused by the call
    // reach the test only afterwards.
    const QDBusMessage reply = connection().call(call, QDBus::Block, 10000);
    failOnErrorAnswer(
        reply, QStringLiteral("NetworkManager stand-in's %1").arg(method), __FILE__, __LINE__);
    return reply;
}

QString PrivateBus::addWiFiDevice(const QString &name, uint state)
{
    return callMock(QStringLiteral("AddWiFiDevice"), { name, name, state })
        .arguments()
        .value(0)
        .toString();
}

QString PrivateBus::addAccessPoint(
    const QString &device, const QString &name, const QString &ssid, uchar strength, uint security)
{
    // The strength becomes the last byte in two hex digits: 80 gives 00:11:22:33:44:50. Access
    // points of equal strength therefore share one hardware address.
    const QString hw = QStringLiteral("00:11:22:33:44:%1").arg(strength, 2, 16, QLatin1Char('0'));
    // The C++ types decide the D-Bus types: the 2u, 2437u and 54000u go out as uint32, and
    // fromValue() keeps the strength a single byte.
    return callMock(QStringLiteral("AddAccessPoint"),
        { device, name, ssid, hw, 2u, 2437u, 54000u, QVariant::fromValue(strength), security })
        .arguments()
        .value(0)
        .toString();
}

QString PrivateBus::addWiFiConnection(
    const QString &device, const QString &name, const QString &ssid, const QString &keyMgmt)
{
    return callMock(QStringLiteral("AddWiFiConnection"), { device, name, ssid, keyMgmt })
        .arguments()
        .value(0)
        .toString();
}

bool PrivateBus::setNmProperty(
    const QString &path, const QString &interface, const QString &name, const QVariant &value)
{
    // The QDBusVariant wrapper sends the value as a D-Bus variant; a bare QVariant would be sent
    // as the type it contains.
    const QDBusMessage reply = callMock(QStringLiteral("SetProperty"),
        { path, interface, name, QVariant::fromValue(QDBusVariant(value)) });
    return reply.type() == QDBusMessage::ReplyMessage;
}
