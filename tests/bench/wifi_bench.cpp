// Wi-Fi page benchmarks, driven by tests/bench/wifi.sh on a private bus with the NetworkManager
// stand-in:
//   wifi_bench setup                 a Wi-Fi device, sixty access points (their strengths drift
//                                    at every scan, as on a device), three stored Wi-Fi profiles
//                                    and a wired one, nothing connected
//   wifi_bench hold page|none SECS   a window with (or without) the Wi-Fi page for SECS seconds;
//                                    prints the CPU seconds used meanwhile
//   wifi_bench latency N             opens the Wi-Fi page N times, and as the baseline an empty
//                                    page of the same size; prints both medians (open to first
//                                    frame) and their ratio
//   wifi_bench reentry N             N joins with a wrong key at the stand-in's real timing; prints
//                                    the medians of join to re-entry sheet on screen and, as the
//                                    baseline, join to NetworkManager's need-auth, and their ratio
#include "nmclient.h"
#include "nmoperations.h"
#include "wifipasssheet.h"
#include "wifiwidget.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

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
    Loader {
        id: loader
        x: 448; y: 140; width: 384; height: 640
        active: false
        sourceComponent: root.wifi ? wifiPage : emptyPage
    }
    Component { id: wifiPage; WifiPage {} }
    Component { id: emptyPage; Item { Rectangle { anchors.fill: parent; color: "#FF474747" } } }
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
    if (w)
        QTest::qWaitForWindowExposed(w);
    return w;
}

// Open (loader active) to the first frame that shows the page.
double openMs(QQuickWindow *w, QObject *loader)
{
    QElapsedTimer timer;
    bool swapped = false;
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
    timer.start();
    loader->setProperty("active", true);
    QTest::qWaitFor([&] { return swapped; }, 5000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    loader->setProperty("active", false);
    QTest::qWait(100);
    return ms;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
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

    if (mode == QLatin1String("hold")) {
        const bool page = args.value(2) == QLatin1String("page");
        w->setProperty("wifi", page);
        loader->setProperty("active", true);
        QTest::qWait(500);
        // A plain event loop: QTest::qWait would wake the process every 10 ms.
        const double start = cpuSeconds();
        QTimer::singleShot(args.value(3).toInt() * 1000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("%.3f\n", cpuSeconds() - start);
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
        (void)QTest::qWaitFor(
            [&] {
                page = loader->property("item").value<QObject *>();
                wifi = page ? page->property("wifi").value<WifiWidget *>() : nullptr;
                return wifi && !wifi->availableNetworks().isEmpty();
            },
            10000);
        if (!wifi)
            return 1;
        const QString device = NmOperations::wirelessDevice();
        QString ap;
        for (int i = 0; i < wifi->availableNetworks().size(); ++i) {
            if (wifi->availableNetworks().at(i).name == QLatin1String("Tavra Lab"))
                ap = wifi->accessPoints().value(i);
        }
        QList<double> sheet, needAuth;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer timer;
            double authMs = -1;
            bool shown = false;
            QObject owner;
            NmOperations::watchDeviceState(device, &owner, [&](uint state, uint, uint) {
                if (state == 60 && authMs < 0)
                    authMs = double(timer.nsecsElapsed()) / 1e6;
            });
            timer.start();
            wifi->connect(QStringLiteral("Tavra Lab"), ap, false, QStringLiteral("wrongpass"));
            (void)QTest::qWaitFor(
                [&] { return wifi->passwordSheet() && wifi->passwordSheet()->reEnterPassword(); },
                10000);
            // On screen: the first frame drawn after the sheet exists.
            auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { shown = true; });
            (void)QTest::qWaitFor([&] { return shown; }, 5000);
            sheet.append(double(timer.nsecsElapsed()) / 1e6);
            QObject::disconnect(c);
            needAuth.append(authMs);
            if (wifi->passwordSheet())
                wifi->passwordSheet()->close();
            (void)QTest::qWaitFor(
                [&] {
                    return !wifi->passwordSheet() && !wifi->isConnecting()
                        && NmOperations::deviceState(device) == 30u;
                },
                10000);
            QTest::qWait(200);
        }
        std::printf("wrong key to re-entry sheet on screen, median over %d: %.1f ms; baseline "
                    "wrong key to NetworkManager's need-auth %.1f ms; the page's share %.1f ms, "
                    "ratio %.2f\n",
            n, median(sheet), median(needAuth), median(sheet) - median(needAuth),
            median(sheet) / median(needAuth));
        return 0;
    }
    std::fprintf(stderr, "usage: wifi_bench setup | hold page|none SECS | latency N | reentry N\n");
    return 2;
}
