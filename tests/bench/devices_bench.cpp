// Benchmarks of the devices subsystem on a private bus with the simulator (run by ./dev bench):
//   flood    2,000 ScaleData and health signals a second for 20 s with the measuring dialog open:
//            frame gaps, event-loop lateness, RSS before/after, signals lost or mis-decoded
//   latency  ScaleData emitted by the simulator to the frame that shows its weight (200 readings)
//   absent   the shell starts before the service: time until the indicators are live
#include "../bus/devicesbus.h"
#include "comtavraconnectivitymanager.h"
#include "statusbarwidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "qmlplugins.h"

namespace {

// The alias makes the StatusBar readable as a property of the window, which is how bar() reaches
// its widget from C++.
const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Devices
ApplicationWindow {
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property alias statusBar: statusBar
    StatusBar { id: statusBar; x: 900; y: 40 }
}
)";

// CLOCK_MONOTONIC is not moved by wall-clock steps and has the same origin in each process on the
// machine, so latency() can subtract a time stamped by the simulator from one taken here.
double monotonicMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Resident memory from the VmRSS line, which the kernel gives in kB: 204800 becomes 200.0. The
// result is -1 when the file cannot be opened or has no such line.
double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5)));
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Searches depth first and returns the first match. An invisible item ends the search of its whole
// subtree, so nullptr means "not on screen" rather than "does not exist"; the waits in
// openDialog() and the stillOpen check in flood() depend on that.
QQuickItem *find(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

// Members are destroyed in reverse order, so the engine and its QML objects go before the bus they
// talk over. The window belongs to the engine's root objects and is not deleted here.
struct Harness
{
    DevicesBus bus;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    bool load()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(harness);
        // QML that fails to load leaves no root object. The window then stays null and load()
        // returns false instead of waiting for an exposure.
        window = engine.rootObjects().isEmpty()
            ? nullptr
            : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        return window && QTest::qWaitForWindowExposed(window);
    }
    StatusBarWidget *bar() const
    {
        return qvariant_cast<StatusBarWidget *>(QQmlProperty::read(
            window->property("statusBar").value<QObject *>(), QStringLiteral("widget")));
    }
    QQuickItem *shown(const QString &name) const { return find(window->contentItem(), name); }
    // Brings both measuring benchmarks to the same starting point. The health signal must make the
    // dialog visible before the single reading is sent, and that reading makes the weight item
    // appear. Each step has 5 s.
    bool openDialog()
    {
        bus.devsim(QStringLiteral("scale-health 3"));
        if (!QTest::qWaitFor(
                [&] { return shown(QStringLiteral("measuringDialog")) != nullptr; }, 5000))
            return false;
        bus.devsim(QStringLiteral("scale-data 70 1 0 1 0"));
        return QTest::qWaitFor(
            [&] { return shown(QStringLiteral("measuringWeight")) != nullptr; }, 5000);
    }
};

int flood(Harness &h)
{
    constexpr int perSecond = 2000;
    constexpr int seconds = 20;
    // 2,000 * 20 = 40,000 signals, ScaleData and ScaleHealth together.
    constexpr qint64 total = qint64(perSecond) * seconds;
    if (!h.openDialog()) {
        print(QStringLiteral("bench: the measuring dialog did not open"));
        return 2;
    }
    // Lets the work of opening the dialog settle, so that it is not counted as memory growth of
    // the flood.
    QTest::qWait(1000);
    const double rssBefore = rssMb();

    auto *proxy = ComTavraConnectivityManager::instance();
    qint64 data = 0, health = 0, errors = 0, misdecoded = 0, outOfOrder = 0;
    qint64 lastSeq = 0;
    // Context object of the connections below. Its destruction at the end of flood() cuts them,
    // which matters because the lambdas refer to local variables while the proxy and the window
    // live on.
    QObject counters;
    QObject::connect(proxy, &ComTavraConnectivityManager::scaleData, &counters,
        [&](const ComTavraConnectivityManagerScaleData &r) {
            ++data;
            const ScaleDataValue v = r.body();
            // The flood carries its sequence number as the weight, which lets the receiver check
            // each reading without a table of expected values.
            const auto seq = qint64(v.weight);
            // A repeated number counts as out of order too. A gap does not: 5 after 1 passes here,
            // and the missing signal shows up in the totals instead.
            if (seq <= lastSeq)
                ++outOfOrder;
            lastSeq = seq;
            // The other fields are derived from the sequence number, which must be whole and odd.
            // Reading 60001, for example, must come with contactCode 1, as the code is the number
            // modulo 60000 and so stays within quint16.
            if (double(seq) != v.weight || seq % 2 != 1 || v.unitCode != 1
                || v.contactCode != quint16(seq % 60000) || !v.inProgress || v.isComplete)
                ++misdecoded;
        });
    QObject::connect(proxy, &ComTavraConnectivityManager::scaleHealth, &counters,
        [&](const ComTavraConnectivityManagerScaleHealth &r) {
            ++health;
            if (r.body() != 3)
                ++misdecoded;
        });
    QObject::connect(
        proxy, &ComTavraConnectivityManager::scaleDataError, &counters, [&] { ++errors; });
    QObject::connect(
        proxy, &ComTavraConnectivityManager::scaleHealthError, &counters, [&] { ++errors; });
    // Subscribing comes after connecting, so that no record brought by the subscription passes
    // before the counters listen.
    proxy->subscribe(ComTavraConnectivityManager::Stream::ScaleData);
    proxy->subscribe(ComTavraConnectivityManager::Stream::ScaleHealth);

    QList<double> frameGaps;
    double lastFrame = monotonicMs();
    // A direct connection runs the lambda inside the signal's emission, so the time noted is that
    // of the swap and not that of a later turn of the event loop.
    QObject::connect(
        h.window, &QQuickWindow::frameSwapped, &counters,
        [&] {
            const double now = monotonicMs();
            frameGaps.append(now - lastFrame);
            lastFrame = now;
        },
        Qt::DirectConnection);
    // Event-loop lateness: a 10 ms timer that notes how late it runs.
    double worstLateness = 0;
    double lastTick = monotonicMs();
    QTimer probe;
    // Qt's default coarse timers may deviate by some percent of the interval, which would blur
    // lateness measured against 10 ms.
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &counters, [&] {
        const double now = monotonicMs();
        // Two ticks 35 ms apart mean the loop was 25 ms late. The worst case is kept, as one long
        // stall is what a user would notice.
        worstLateness = std::max(worstLateness, now - lastTick - 10.0);
        lastTick = now;
    });
    probe.start(10);

    QElapsedTimer clock;
    clock.start();
    h.bus.devsim(QStringLiteral("flood %1 %2").arg(perSecond).arg(seconds));
    // The wait ends as soon as the full count is in, or after 35 s: the 20 s of sending and 15 s
    // to catch up.
    const bool whole
        = QTest::qWaitFor([&] { return data + health >= total; }, (seconds + 15) * 1000);
    const double floodMs = double(clock.elapsed());
    probe.stop();
    if (!whole) {
        // Figures of a flood that never ended whole would time a different run.
        print(QStringLiteral("flood: TARGET MISSED: %1 of %2 signals arrived within %3 s (lost or "
                             "late); no figures")
                  .arg(data + health)
                  .arg(total)
                  .arg(seconds + 15));
        return 1;
    }
    // Gives the queues and the view time to settle before memory is read again. The counters stay
    // connected meanwhile.
    QTest::qWait(2000);
    const double rssAfter = rssMb();
    const bool stillOpen = h.shown(QStringLiteral("measuringDialog")) != nullptr;
    const QString stats = h.bus.devsim(QStringLiteral("stats"));

    // Past the check above at least the full count has arrived, so this is zero or negative:
    // 40,003 received gives -3. A surplus therefore fails the lost == 0 test as well.
    const qint64 lost = total - data - health;
    print(QStringLiteral("flood: %1 signals asked at %2/s for %3 s; simulator: %4")
              .arg(total)
              .arg(perSecond)
              .arg(seconds)
              .arg(stats));
    print(QStringLiteral("flood: received ScaleData %1, ScaleHealth %2 in %3 s; lost %4, "
                         "mis-decoded %5, out of order %6, error events %7")
              .arg(data)
              .arg(health)
              .arg(floodMs / 1000.0, 0, 'f', 1)
              .arg(lost)
              .arg(misdecoded)
              .arg(outOfOrder)
              .arg(errors));
    print(QStringLiteral("flood: frames %1, gap median %2 ms, p99 %3 ms, max %4 ms (target: a "
                         "frame at least every 100 ms)")
              .arg(frameGaps.size())
              .arg(percentile(frameGaps, 0.5), 0, 'f', 1)
              .arg(percentile(frameGaps, 0.99), 0, 'f', 1)
              .arg(percentile(frameGaps, 1.0), 0, 'f', 1));
    print(QStringLiteral("flood: worst event-loop lateness %1 ms").arg(worstLateness, 0, 'f', 1));
    print(QStringLiteral("flood: RSS before %1 MB, after %2 MB, change %3 MB (target: within 5 MB)")
              .arg(rssBefore, 0, 'f', 1)
              .arg(rssAfter, 0, 'f', 1)
              .arg(rssAfter - rssBefore, 0, 'f', 1));
    print(QStringLiteral("flood: measuring dialog still open: %1")
              .arg(stillOpen ? QStringLiteral("yes") : QStringLiteral("no")));
    // Percentile 1.0 is the longest gap, so a single frame gap over 100 ms fails the run. Memory
    // is compared by absolute value: a drop of 6 MB misses the target just as a rise does.
    const bool ok = lost == 0 && misdecoded == 0 && errors == 0 && outOfOrder == 0
        && percentile(frameGaps, 1.0) <= 100.0 && std::abs(rssAfter - rssBefore) <= 5.0
        && stillOpen;
    print(QStringLiteral("flood: %1")
              .arg(ok ? QStringLiteral("all targets met") : QStringLiteral("TARGET MISSED")));
    return ok ? 0 : 1;
}

int latency(Harness &h)
{
    constexpr int readings = 200;
    if (!h.openDialog()) {
        print(QStringLiteral("bench: the measuring dialog did not open"));
        return 2;
    }
    QTest::qWait(500);
    QQuickItem *weight = h.shown(QStringLiteral("measuringWeight"));
    QList<double> latencies;
    // Starting from the text already on screen keeps frames that still show openDialog()'s reading
    // out of the figures.
    QString last = weight->property("text").toString();
    QObject context;
    QObject::connect(
        h.window, &QQuickWindow::frameSwapped, &context,
        [&] {
            // Frames drawn for other reasons leave the text unchanged and are skipped. Two
            // readings that fall into one frame yield one latency, so reaching 200 needs each
            // reading to be drawn in a frame of its own.
            const QString text = weight->property("text").toString();
            if (text == last)
                return;
            last = text;
            // The weight shown is itself the emission time in monotonic milliseconds. A text of
            // 5012 seen at 5020 is a latency of 8 ms.
            latencies.append(monotonicMs() - text.toDouble());
        },
        Qt::DirectConnection);
    // The same readings as delivered to the dialog's state (before any frame is drawn).
    QList<double> delivered;
    QObject::connect(ComTavraConnectivityManager::instance(),
        &ComTavraConnectivityManager::scaleData, &context,
        [&](const ComTavraConnectivityManagerScaleData &r) {
            delivered.append(monotonicMs() - r.body().weight);
        });
    ComTavraConnectivityManager::instance()->subscribe(
        ComTavraConnectivityManager::Stream::ScaleData);
    h.bus.devsim(QStringLiteral("latency-probe %1 50").arg(readings));
    // Allows 50 ms for each reading plus 10 s to spare: 200 * 50 + 10000 = 20 s.
    if (!QTest::qWaitFor([&] { return latencies.size() >= readings; }, readings * 50 + 10000)) {
        print(QStringLiteral("latency: only %1 of %2 readings were drawn within %3 s; no figures")
                  .arg(latencies.size())
                  .arg(readings)
                  .arg((readings * 50 + 10000) / 1000));
        return 1;
    }
    print(QStringLiteral("latency: ScaleData emitted -> frame showing its weight, %1 readings: "
                         "median %2 ms, p99 %3 ms, max %4 ms (target: median under 16 ms)")
              .arg(latencies.size())
              .arg(percentile(latencies, 0.5), 0, 'f', 2)
              .arg(percentile(latencies, 0.99), 0, 'f', 2)
              .arg(percentile(latencies, 1.0), 0, 'f', 2));
    print(QStringLiteral(
        "latency: ScaleData emitted -> record delivered on the UI thread: median %1 ms, p99 %2 ms")
              .arg(percentile(delivered, 0.5), 0, 'f', 2)
              .arg(percentile(delivered, 0.99), 0, 'f', 2));
    print(QStringLiteral("latency: the frame waits for the platform's update timer (%1 ms on this "
                         "platform, QT_QPA_UPDATE_IDLE_TIME)")
              .arg(qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")
                      ? qEnvironmentVariable("QT_QPA_UPDATE_IDLE_TIME")
                      : QStringLiteral("16")));
    // Success here means that the readings were all drawn; the median target is printed for the
    // reader and does not affect the result.
    return 0;
}

int absent(Harness &h)
{
    // Must be sampled before the simulator starts, since the state without a service is half of
    // what this mode checks.
    const bool warnings = h.bar()->scaleState() == StatusState::Warning
        && h.bar()->biosensorState() == StatusState::Warning;
    QElapsedTimer clock;
    // Started before the launch, so both printed times count from the same moment and the second
    // includes the first.
    clock.start();
    if (!h.bus.startDevsim({ QStringLiteral("--silent") })) {
        print(QStringLiteral("bench: the simulator did not start"));
        return 2;
    }
    const double started = double(clock.elapsed());
    const bool live = QTest::qWaitFor(
        [&] {
            return h.bar()->scaleState() == StatusState::Good
                && h.bar()->biosensorState() == StatusState::Good;
        },
        15000);
    if (!live) {
        print(QStringLiteral("absent: the indicators did not become live within 15 s of the "
                             "service; no figures"));
        return 1;
    }
    print(QStringLiteral("absent: both indicators Warning before the service: %1; service on the "
                         "bus after %2 ms; indicators live after %3 ms; no restart: yes")
              .arg(warnings ? QStringLiteral("yes") : QStringLiteral("no"))
              .arg(started, 0, 'f', 0)
              .arg(double(clock.elapsed()), 0, 'f', 0));
    // Indicators that went live still fail the run if they did not both show Warning beforehand.
    return warnings ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared before the harness so that it outlives the engine and the window, which need a
    // running QGuiApplication.
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    Harness h;
    // The short circuit keeps the order: the view is loaded only once the private bus is up.
    if (!h.bus.start() || !h.load()) {
        print(QStringLiteral("bench: cannot start the private bus or the view"));
        return 2;
    }
    // The absent mode must find no service, so absent() launches the simulator itself later.
    if (mode != QLatin1String("absent")
        && !h.bus.startDevsim({ QStringLiteral("--quiet"), QStringLiteral("--silent") })) {
        print(QStringLiteral("bench: the simulator did not start"));
        return 2;
    }
    // Stays 2 for an unknown mode, the code also used when a benchmark cannot be set up; 1 stands
    // for a missed target or missing figures, and 0 for success.
    int rc = 2;
    if (mode == QLatin1String("flood"))
        rc = flood(h);
    else if (mode == QLatin1String("latency"))
        rc = latency(h);
    else if (mode == QLatin1String("absent"))
        rc = absent(h);
    else
        print(QStringLiteral("usage: tavra-devices-bench flood|latency|absent"));
    h.bus.stopAll();
    return rc;
}
