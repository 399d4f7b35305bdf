// Settings pages: time from asking for a page to the first frame that shows it (median of 20
// openings each), against an empty page in the same harness; and the about page's QR code,
// encoded and painted for the 279-character cloud text, against a one-character text.
#include "../bus/devicesbus.h"
#include "pemkey.h"
#include "qrcodeitem.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "qmlplugins.h"

namespace {

// An empty pageKey deactivates the Loader, which destroys the page. The empty page goes through
// the same Loader as the real ones, so the comparison leaves out the cost of the harness itself.
const char *harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tavra.Shell
ApplicationWindow {
    id: window
    width: 1280; height: 800; visible: true; color: "#FF2F2F2F"
    property string pageKey: ""
    Rectangle {
        x: 448; width: 384; height: 800; color: "#FF474747"
        Loader {
            anchors.fill: parent
            active: window.pageKey !== ""
            sourceComponent: window.pageKey === "empty" ? empty : frame
        }
    }
    Component { id: empty; Item { Text { text: "Settings" } } }
    Component { id: frame; SettingsWidget { pageKey: window.pageKey; screenHeight: 800 } }
}
)";

double monotonicMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// For an even count this takes the upper of the two middle values: with 20 openings, index 10, the
// eleventh smallest.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// One opening: the page key set, then the first frame swapped after it; -1 when no frame came.
double openOnce(QQuickWindow *window, const QString &key)
{
    // Unloads the previous page first, so that even the same key builds its page anew. The 60 ms
    // let the frame without a page be drawn before the listener is connected; otherwise that frame
    // could pass for the new page's.
    window->setProperty("pageKey", QString());
    QTest::qWait(60);
    double shownAt = 0;
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            // Only the first swap counts; zero means that none has come yet.
            if (shownAt == 0)
                shownAt = monotonicMs();
        },
        Qt::DirectConnection);
    // Read before the key is set, because the Loader builds the page synchronously during
    // setProperty() and that work belongs to the opening time.
    const double asked = monotonicMs();
    window->setProperty("pageKey", key);
    const bool shown = QTest::qWaitFor([&] { return shownAt != 0; }, 5000);
    // The lambda refers to shownAt on this stack frame, while the window lives on and keeps
    // swapping frames.
    QObject::disconnect(connection);
    return shown ? shownAt - asked : -1;
}

struct QrTimes
{
    double encode;
    double paint;
};

QrTimes qrMs(const QString &text, int rounds)
{
    QList<double> encode;
    QList<double> paint;
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < rounds; ++i) {
        // A new item each round starts without a text, so setText() is never handed the text it
        // already holds. The image is reused and cleared outside the timed stretches.
        QrCodeItem item;
        item.setSize(QSizeF(200, 200));
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        item.setText(text);
        encode.append(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // Setting up the painter and ending it fall within the paint time.
        QPainter painter(&image);
        item.paint(&painter);
        painter.end();
        paint.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return { median(encode), median(paint) };
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    DevicesBus bus;
    if (!bus.start() || !bus.startDevsim()) {
        std::printf("pages bench: no private bus\n");
        return 2;
    }
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(harness);
    // value(0) gives a null pointer for an empty list, so QML that failed to load ends in the
    // message below.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        std::printf("pages bench: no window\n");
        return 2;
    }
    const QStringList keys
        = { QStringLiteral("empty"), QStringLiteral("settings"), QStringLiteral("biosensor"),
              QStringLiteral("scale"), QStringLiteral("power"), QStringLiteral("about") };
    // One warm-up opening each (round -1: QML compilation, fonts), then 20 measured ones,
    // interleaved.
    QHash<QString, QList<double>> times;
    for (int i = -1; i < 20; ++i) {
        for (const QString &key : keys) {
            const double ms = openOnce(window, key);
            // One opening without a frame ends the whole run, as a median over fewer openings
            // would not be comparable.
            if (ms < 0) {
                std::printf("pages bench: the %s page drew no frame within 5 s; no figures\n",
                    qPrintable(key));
                return 1;
            }
            // Round -1 is run but not recorded, which leaves 20 values for each page.
            if (i >= 0)
                times[key].append(ms);
        }
    }
    const double baseline = median(times.value(QStringLiteral("empty")));
    std::printf(
        "page opening to first frame, median of 20 (baseline: an empty page %.2f ms):\n", baseline);
    // Skips the first key, the empty page already printed as the baseline, so "empty" must stay at
    // the front of the list.
    for (const QString &key : keys.mid(1)) {
        const double m = median(times.value(key));
        std::printf("  %-10s %6.2f ms  %.2fx baseline (target: under 50 ms)\n", qPrintable(key), m,
            baseline > 0 ? m / baseline : 0.0);
    }

    QFile key(QStringLiteral(FIXTURES_DIR "/public.pem"));
    key.open(QIODevice::ReadOnly);
    const QString cloud = PemKey::parse(key.readAll()).qrLayout();
    const QrTimes one = qrMs(QStringLiteral("x"), 200);
    const QrTimes full = qrMs(cloud, 200);
    // The sum of two separate medians, which need not equal the median of the rounds' totals.
    const double fullMs = full.encode + full.paint;
    const double oneMs = one.encode + one.paint;
    std::printf("QR code 200x200, median of 200: %d characters encode %.3f ms + paint %.3f ms "
                "= %.3f ms; 1 character %.3f ms; %.2fx (target: under 5 ms)\n",
        int(cloud.size()), full.encode, full.paint, fullMs, oneMs,
        oneMs > 0 ? fullMs / oneMs : 0.0);
    // The time targets are only printed; slow figures do not change the exit code.
    return 0;
}
