// Wi-Fi page benchmarks, driven by tests/bench/wifi.sh on a private bus with the NetworkManager
// stand-in (tests/bench/wifi_drift.py plays NetworkManager's periodic scans meanwhile):
//   wifi_bench setup                 a Wi-Fi device, sixty access points, three stored Wi-Fi
//                                    profiles and a wired one, nothing connected
//   wifi_bench hold page|none SECS [PID...]
//                                    a window with (or without) the Wi-Fi page for SECS seconds;
//                                    prints the CPU seconds it used meanwhile, those of each PID
//                                    (the bus and the stand-in), the scans it saw, and with the
//                                    page the delegates the Available list created and its
//                                    model's changes
//   wifi_bench frames page|none SECS the same window with a small animation running, so frames
//                                    follow one another; prints the frame intervals overall and
//                                    those that span an access-point update (scan results)
//   wifi_bench latency N             opens the Wi-Fi page N times, and as the baseline an empty
//                                    page of the same size; prints both medians (open to first
//                                    frame) and their ratio
//   wifi_bench reentry N             N joins with a wrong key at the stand-in's real timing; prints
//                                    the medians of join to re-entry sheet on screen and, as the
//                                    baseline, join to NetworkManager's refusal of the key
//                                    (need-auth with its reason, or failed for want of secrets),
//                                    and their ratio
#include "nmclient.h"
#include "nmoperations.h"
#include "wifinetworkmodel.h"
#include "wifipasssheet.h"
#include "wifiwidget.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "qmlplugins.h"

namespace {

const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Network
ApplicationWindow {
    id: root
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property alias pageLoader: loader
    property bool wifi: true
    property bool ticking: false
    Loader {
        id: loader
        x: 448; y: 140; width: 384; height: 640
        active: false
        sourceComponent: root.wifi ? wifiPage : emptyPage
    }
    Component { id: wifiPage; WifiPage {} }
    Component { id: emptyPage; Item { Rectangle { anchors.fill: parent; color: "#FF474747" } } }
    // Something always moving, for the frames mode: the render loop then draws steadily and a
    // long interval between frames is time the UI thread spent elsewhere.
    Rectangle {
        width: 16; height: 16; x: 16; y: 16; color: "#FF9A9A9A"
        visible: root.ticking
        NumberAnimation on rotation {
            from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.ticking
        }
    }
}
)";

QString mock(const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
        QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
        std::fprintf(stderr, "%s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply.arguments().value(0).toString();
}

int setup()
{
    const QString dev = mock(QStringLiteral("AddWiFiDevice"), { "wlan0", "wlan0", 30u });
    const struct
    {
        const char *name, *ssid;
        uchar strength;
        uint flags;
    } aps[] = { { "a1", "HomeNet", 82, 0x100 }, { "a2", "Clinic-Guest", 58, 0 },
        { "a3", "Tavra Lab", 64, 0x100 }, { "a4", "", 20, 0x100 }, { "a5", "Cafe", 35, 0 } };
    for (const auto &ap : aps)
        mock(QStringLiteral("AddAccessPoint"),
            { dev, ap.name, ap.ssid, QStringLiteral("00:11:22:33:44:%1").arg(ap.strength), 2u,
                2437u, 54000u, QVariant::fromValue(ap.strength), ap.flags });
    for (int i = 0; i < 55; ++i)
        mock(QStringLiteral("AddAccessPoint"),
            { dev, QStringLiteral("n%1").arg(i), QStringLiteral("Net %1").arg(i),
                QStringLiteral("00:11:22:33:55:%1").arg(i, 2, 16, QLatin1Char('0')), 2u, 2437u,
                54000u, QVariant::fromValue(uchar(90 - i)), i % 2 ? 0x100u : 0u });
    QDBusMessage passwords = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetPasswords"));
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> keys { { QStringLiteral("Tavra Lab"), QStringLiteral("tavrademo") } };
    passwords << QVariant::fromValue(keys);
    QDBusConnection::systemBus().call(passwords);
    mock(QStringLiteral("AddWiFiConnection"), { dev, "p1", "HomeNet", "wpa-psk" });
    mock(QStringLiteral("AddWiFiConnection"), { dev, "p2", "Clinic-Guest", "" });
    mock(QStringLiteral("AddWiFiConnection"), { dev, "p3", "Cafe", "" });
    mock(QStringLiteral("AddWiredProfile"), {});
    return 0;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QQuickWindow *window(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(harness);
    auto *w = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (w && !QTest::qWaitForWindowExposed(w)) {
        std::fprintf(stderr, "the window was never shown\n");
        return nullptr;
    }
    return w;
}

// Open (loader active) to the first frame that shows the page; -1 when no frame came.
double openMs(QQuickWindow *w, QObject *loader)
{
    QElapsedTimer timer;
    bool swapped = false;
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
    timer.start();
    loader->setProperty("active", true);
    const bool shown = QTest::qWaitFor([&] { return swapped; }, 5000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    loader->setProperty("active", false);
    QTest::qWait(100);
    return shown ? ms : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// CPU seconds (user and system) of another process, from /proc; -1 when it cannot be read.
double cpuSecondsOf(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    // Fields after the command name (which may hold spaces) start at state, field 3.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Counts the delegates a view creates: every item that appears under its content item (a
// delegate that is only moved or redrawn keeps its item).
class DelegateCounter : public QObject
{
public:
    explicit DelegateCounter(QQuickItem *content)
        : m_content(content)
    {
        look();
        created = 0;
        QObject::connect(content, &QQuickItem::childrenChanged, this, &DelegateCounter::look);
    }
    int created = 0;

private:
    void look()
    {
        for (QQuickItem *item : m_content->childItems()) {
            if (m_seen.contains(item))
                continue;
            m_seen.insert(item);
            ++created;
            QObject::connect(
                item, &QObject::destroyed, this, [this, item] { m_seen.remove(item); });
        }
    }
    QQuickItem *m_content;
    QSet<QQuickItem *> m_seen;
};

// The page's changes to its Available list, as a view receives them.
struct ModelChanges
{
    int inserted = 0, removed = 0, moved = 0, changed = 0;
    void follow(QAbstractItemModel *model, QObject *context)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, context,
            [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, context,
            [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, context, [this] { ++moved; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, context, [this] { ++changed; });
    }
};

// The page's Wi-Fi state object once it has listed the access points; null when it did not
// within 10 s.
WifiWidget *openedPage(QObject *loader)
{
    WifiWidget *wifi = nullptr;
    const bool listed = QTest::qWaitFor(
        [&] {
            QObject *page = loader->property("item").value<QObject *>();
            wifi = page ? page->property("wifi").value<WifiWidget *>() : nullptr;
            return wifi && wifi->availableModel()->rowCount() > 0;
        },
        10000);
    return listed ? wifi : nullptr;
}

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(qMin(values.size() - 1, qsizetype(p * values.size())));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("setup"))
        return setup();

    if (NmClient::instance()->connectAndWait(5000) != NmClient::ConnectResult::Connected) {
        std::fprintf(stderr, "no NetworkManager\n");
        return 1;
    }
    QQmlApplicationEngine engine;
    QQuickWindow *w = window(engine);
    if (!w)
        return 1;
    QObject *loader = w->property("pageLoader").value<QObject *>();

    if (mode == QLatin1String("hold") || mode == QLatin1String("frames")) {
        const bool page = args.value(2) == QLatin1String("page");
        const bool frames = mode == QLatin1String("frames");
        w->setProperty("wifi", page);
        w->setProperty("ticking", frames);
        loader->setProperty("active", true);
        ModelChanges changes;
        DelegateCounter *delegates = nullptr;
        if (page) {
            WifiWidget *wifi = openedPage(loader);
            auto *list = loader->property("item").value<QObject *>()->findChild<QQuickItem *>(
                QStringLiteral("availableList"));
            auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
            if (!wifi || !content) {
                std::fprintf(stderr, "the Available list did not show\n");
                return 1;
            }
            delegates = new DelegateCounter(content);
            delegates->setParent(&app);
            changes.follow(wifi->availableModel(), &app);
        }
        QTest::qWait(500);
        // Scans (LastScan moving) and every batch of access-point news, with and without the
        // page alike.
        QElapsedTimer clock;
        clock.start();
        const QString device = NmOperations::wirelessDevice();
        qint64 lastScan = NmOperations::lastScan(device);
        int scans = 0;
        QList<qint64> updates;
        // Per scan, split by whether any row crossed a bar (its icon changed, which re-sorts the
        // list): the delegates created from one snapshot to the next, a second after each scan
        // (a view creates delegates when it lays out, after the model's signals).
        struct
        {
            int scans = 0, delegates = 0;
        } steady, crossed;
        int markDelegates = delegates ? delegates->created : 0, markChanged = 0;
        auto snapshot = [&] {
            auto &tally = changes.changed != markChanged ? crossed : steady;
            ++tally.scans;
            tally.delegates += delegates->created - markDelegates;
            markDelegates = delegates->created;
            markChanged = changes.changed;
        };
        NmOperations::watchAccessPoints(device, &app, [&] {
            updates.append(clock.nsecsElapsed());
            const qint64 now = NmOperations::lastScan(device);
            if (now != lastScan) {
                lastScan = now;
                ++scans;
                if (delegates)
                    QTimer::singleShot(1000, &app, snapshot);
            }
        });
        QList<qint64> swaps;
        if (frames)
            QObject::connect(
                w, &QQuickWindow::frameSwapped, &app, [&] { swaps.append(clock.nsecsElapsed()); });
        const QStringList pids = args.mid(4);
        QList<double> othersBefore;
        for (const QString &pid : pids)
            othersBefore.append(cpuSecondsOf(pid));
        const double start = cpuSeconds();
        const int startDelegates = delegates ? delegates->created : 0;
        // A plain event loop: QTest::qWait would wake the process every 10 ms.
        QTimer::singleShot(args.value(3).toInt() * 1000, &app, &QCoreApplication::quit);
        app.exec();
        const double used = cpuSeconds() - start;
        if (!frames) {
            std::printf("cpu %.3f", used);
            for (int i = 0; i < pids.size(); ++i)
                std::printf(" %.3f", cpuSecondsOf(pids.at(i)) - othersBefore.at(i));
            std::printf("\nscans %d delegates %d inserted %d removed %d moved %d changed %d\n",
                scans, delegates ? delegates->created - startDelegates : 0, changes.inserted,
                changes.removed, changes.moved, changes.changed);
            std::printf("steady %d %d crossed %d %d\n", steady.scans, steady.delegates,
                crossed.scans, crossed.delegates);
            return 0;
        }
        // Each interval between two frames; those with an update inside it are the gaps a list
        // update causes.
        QList<double> all, during;
        for (int i = 1; i < swaps.size(); ++i) {
            const double ms = double(swaps.at(i) - swaps.at(i - 1)) / 1e6;
            all.append(ms);
            if (std::any_of(updates.cbegin(), updates.cend(),
                    [&](qint64 t) { return t >= swaps.at(i - 1) && t < swaps.at(i); }))
                during.append(ms);
        }
        std::printf("frames %lld median %.1f during-updates %lld median %.1f p90 %.1f max %.1f\n",
            qlonglong(all.size()), percentile(all, 0.5), qlonglong(during.size()),
            percentile(during, 0.5), percentile(during, 0.9), percentile(during, 1.0));
        return 0;
    }
    if (mode == QLatin1String("latency")) {
        const int n = args.value(2).toInt();
        QList<double> wifi, empty;
        for (int i = 0; i < n; ++i) {
            w->setProperty("wifi", false);
            empty.append(openMs(w, loader));
            w->setProperty("wifi", true);
            wifi.append(openMs(w, loader));
            if (empty.last() < 0 || wifi.last() < 0) {
                std::printf("open-to-first-frame: the %s page drew no frame within 5 s; no "
                            "figures\n",
                    empty.last() < 0 ? "empty" : "Wi-Fi");
                return 1;
            }
        }
        std::printf("open-to-first-frame median over %d: Wi-Fi page %.1f ms, empty page %.1f ms, "
                    "ratio %.2f\n",
            n, median(wifi), median(empty), median(wifi) / median(empty));
        return 0;
    }
    if (mode == QLatin1String("reentry")) {
        const int n = args.value(2).toInt();
        loader->setProperty("active", true);
        QObject *page = nullptr;
        WifiWidget *wifi = nullptr;
        const bool listed = QTest::qWaitFor(
            [&] {
                page = loader->property("item").value<QObject *>();
                wifi = page ? page->property("wifi").value<WifiWidget *>() : nullptr;
                return wifi && !wifi->availableNetworks().isEmpty();
            },
            10000);
        if (!listed) {
            std::printf("wrong key to re-entry sheet: the page listed no networks within 10 s; "
                        "no figures\n");
            return 1;
        }
        const QString device = NmOperations::wirelessDevice();
        QString ap;
        for (int i = 0; i < wifi->availableNetworks().size(); ++i) {
            if (wifi->availableNetworks().at(i).name == QLatin1String("Tavra Lab"))
                ap = wifi->accessPoints().value(i);
        }
        if (ap.isEmpty()) {
            std::printf("wrong key to re-entry sheet: Tavra Lab is not listed; no figures\n");
            return 1;
        }
        // NetworkManager's device states and reasons (NMDeviceState, NMDeviceStateReason).
        constexpr uint needAuthState = 60, failedState = 120, disconnectedState = 30;
        constexpr uint noReason = 0, noSecrets = 7;
        const auto fail = [](int round, const char *what) {
            std::printf("wrong key to re-entry sheet: round %d: %s; no figures\n", round, what);
            return 1;
        };
        QList<double> sheet, refusal;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer timer;
            double refusedMs = -1;
            bool shown = false;
            QObject owner;
            // The refusal, not the first need-auth: every secured join passes need-auth without
            // a reason while NetworkManager fetches the stored key. The key is refused by a
            // need-auth with its reason (the supplicant's), or by a failure for want of secrets.
            NmOperations::watchDeviceState(device, &owner, [&](uint state, uint, uint reason) {
                const bool refused = (state == needAuthState && reason != noReason)
                    || (state == failedState && reason == noSecrets);
                if (refused && refusedMs < 0)
                    refusedMs = double(timer.nsecsElapsed()) / 1e6;
            });
            timer.start();
            wifi->connect(QStringLiteral("Tavra Lab"), ap, false, QStringLiteral("wrongpass"));
            if (!QTest::qWaitFor(
                    [&] {
                        return wifi->passwordSheet() && wifi->passwordSheet()->reEnterPassword();
                    },
                    10000))
                return fail(i + 1, "no re-entry sheet within 10 s");
            // On screen: the first frame drawn after the sheet exists.
            auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { shown = true; });
            if (!QTest::qWaitFor([&] { return shown; }, 5000))
                return fail(i + 1, "the re-entry sheet drew no frame within 5 s");
            sheet.append(double(timer.nsecsElapsed()) / 1e6);
            QObject::disconnect(c);
            if (refusedMs < 0)
                return fail(i + 1, "the sheet came before NetworkManager refused the key");
            refusal.append(refusedMs);
            if (wifi->passwordSheet())
                wifi->passwordSheet()->close();
            if (!QTest::qWaitFor(
                    [&] {
                        return !wifi->passwordSheet() && !wifi->isConnecting()
                            && NmOperations::deviceState(device) == disconnectedState;
                    },
                    10000))
                return fail(
                    i + 1, "the device was not disconnected within 10 s of the sheet's close");
            QTest::qWait(200);
        }
        std::printf("wrong key to re-entry sheet on screen, median over %d: %.1f ms; baseline "
                    "wrong key to NetworkManager's refusal %.1f ms; the page's share %.1f ms, "
                    "ratio %.2f\n",
            n, median(sheet), median(refusal), median(sheet) - median(refusal),
            median(sheet) / median(refusal));
        return 0;
    }
    std::fprintf(stderr,
        "usage: wifi_bench setup | hold page|none SECS [PID...] | frames page|none SECS | "
        "latency N | reentry N\n");
    return 2;
}
