// tavra-devsim: a simulated connectivity-manager service for the demo and the tests.
//
//   tavra-devsim [--address ADDR] [--quiet] [--period MS] [--command LINE]...
//       owns com.Tavra.Connectivity.Manager (system bus, or ADDR) and serves it until killed.
//   tavra-devsim --send LINE [--address ADDR]
//       sends one scenario command to a running simulator and prints its answer.
#include "simtypes.h"
#include "simulatedmanager.h"
#include "simulatorcontrol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the event loop. A signal handler may only do async-signal-safe work, so
// it writes the signal number into a socket pair and the event loop reads it (the self-pipe
// trick); a signal that comes before the loop runs waits in the socket.
int s_signalFds[2] = { -1, -1 };

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_signalFds[0], &byte, 1);
    errno = saved;
}

bool quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_signalFds) != 0)
        return false;
    auto *notifier = new QSocketNotifier(s_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(s_signalFds[1], &byte, 1) > 0) { }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0
        && ::sigaction(SIGINT, &action, nullptr) == 0;
}

QDBusConnection busFor(const QString &address)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("devsim"));
}

int send(const QDBusConnection &bus, const QString &line)
{
    QDBusMessage call = QDBusMessage::createMethodCall(SimulatorControl::serviceName,
        SimulatorControl::objectPath, SimulatorControl::interfaceName, QStringLiteral("Command"));
    call << line;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "tavra-devsim: %s: %s\n", qPrintable(reply.errorName()),
            qPrintable(reply.errorMessage()));
        return 1;
    }
    const QString answer = reply.arguments().value(0).toString();
    std::fprintf(stdout, "%s\n", qPrintable(answer.trimmed()));
    return answer.startsWith(QLatin1String("error")) ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavra-devsim"));
    if (!quitOnSignals(app)) {
        std::perror("tavra-devsim: cannot handle SIGTERM");
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated connectivity-manager service.\n\nScenario commands:\n")
        + SimulatedManager::help());
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
        QStringLiteral("Bus address (default: the system bus)."), QStringLiteral("addr"));
    const QCommandLineOption quietOption(
        QStringLiteral("quiet"), QStringLiteral("Publish nothing on its own (tests)."));
    const QCommandLineOption silentOption(
        QStringLiteral("silent"), QStringLiteral("Print nothing."));
    const QCommandLineOption periodOption(QStringLiteral("period"),
        QStringLiteral("Repeat lists and health every MS (default 3000)."), QStringLiteral("ms"),
        QStringLiteral("3000"));
    const QCommandLineOption commandOption(QStringLiteral("command"),
        QStringLiteral("Run a scenario command at start (repeatable)."), QStringLiteral("line"));
    const QCommandLineOption sendOption(QStringLiteral("send"),
        QStringLiteral("Send a command to a running simulator."), QStringLiteral("line"));
    parser.addOptions(
        { addressOption, quietOption, silentOption, periodOption, commandOption, sendOption });
    parser.process(app);

    QDBusConnection bus = busFor(parser.value(addressOption));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "tavra-devsim: cannot connect to the bus: %s\n",
            qPrintable(bus.lastError().message()));
        return 1;
    }
    if (parser.isSet(sendOption))
        return send(bus, parser.value(sendOption));

    registerSimTypes();
    SimulatedManager manager(bus);
    manager.setVerbose(!parser.isSet(silentOption));
    SimulatorControl control(&manager);
    if (!bus.registerVirtualObject(SimulatedManager::objectPath, &manager)
        || !bus.registerObject(
            SimulatorControl::objectPath, &control, QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "tavra-devsim: cannot register objects\n");
        return 1;
    }
    if (!bus.registerService(SimulatedManager::interfaceName)) {
        std::fprintf(stderr, "tavra-devsim: cannot own %s: %s\n",
            qPrintable(SimulatedManager::interfaceName), qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!parser.isSet(quietOption)) {
        manager.setPeriodic(true, parser.value(periodOption).toInt());
        // Start with the current picture at once rather than after the first period.
        QTimer::singleShot(0, &manager, [&manager] { manager.run(QStringLiteral("publish")); });
    }
    for (const QString &line : parser.values(commandOption))
        manager.run(line);
    return app.exec();
}
