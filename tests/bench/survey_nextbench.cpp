// Time from a tap on "Next" to the first frame of the next survey screen, over real taps on the
// real screens (offscreen). Prints the median and the spread.
#include "surveycontroller.h"
#include "temphome.h"
#include "uidriver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "qmlplugins.h"

namespace {

const QByteArray harness = R"(
import QtQuick
import Tavra.Survey
Window {
    width: 1280; height: 800; color: "#2F2F2F"
    SurveyFlow { objectName: "flow"; anchors.fill: parent }
}
)";

// Tries the three names in order and returns the first one Ui::shown finds, or null when none is
// up, as can happen between two screens or before a survey starts.
QQuickItem *screenOf(QQuickWindow *window)
{
    for (const char *name : { "questionScreen", "responseScreen", "thankYouScreen" }) {
        if (QQuickItem *item = Ui::shown(window, QLatin1String(name)))
            return item;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TempHome home;
    const int taps = argc > 1 ? atoi(argv[1]) : 50;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(harness, QUrl());
    // Declared after the engine, so the window is destroyed before the engine its QML objects
    // belong to.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::printf("survey Next: the window was never shown; no figures\n");
        return 1;
    }
    SurveyController *controller = SurveyController::instance();
    // A constant in place of chance, so whatever the controller decides by this source goes the
    // same way on each run.
    controller->setRandomSource([] { return false; });
    QObject *flow = window->findChild<QObject *>(QStringLiteral("flow"));

    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    QList<double> samples;
    int restarts = 0;
    // Counts samples, not passes: a pass that restarts the survey or clears the flow adds none and
    // the loop goes on.
    while (samples.size() < taps) {
        QQuickItem *screen = screenOf(window.get());
        if (!screen || screen->objectName() == QLatin1String("thankYouScreen")) {
            // A survey that never shows a screen would keep this loop going for ever.
            if (++restarts > 100) {
                std::printf("survey Next: no survey screen within 5 s after %lld taps; "
                            "no figures\n",
                    qlonglong(samples.size()));
                return 1;
            }
            QMetaObject::invokeMethod(flow, "_clear");
            controller->startSurvey(false);
            QTest::qWait(50);
            continue;
        }
        if (screen->objectName() == QLatin1String("responseScreen")) {
            QQuickItem *first = Ui::shown(window.get(), QStringLiteral("choice0"));
            // A choice already selected is left alone. This tap and the wait after it come before
            // the timer starts, so they are not in the figure.
            if (first && !first->property("selected").toBool())
                Ui::tap(window.get(), first);
            QTest::qWait(20);
        }
        QQuickItem *next = Ui::shown(window.get(), QStringLiteral("nextButton"));
        if (!next) {
            std::printf("survey Next: no Next button on the %s; no figures\n",
                qPrintable(screen->objectName()));
            return 1;
        }
        QElapsedTimer timer;
        // Started before the tap, so the handling of the tap itself is part of the time.
        timer.start();
        Ui::tap(window.get(), next);
        // The next screen is up and has been drawn once.
        while (screenOf(window.get()) == screen && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Screens are compared as items, not by name: a second question screen counts as a change
        // only if it is another item.
        if (screenOf(window.get()) == screen) {
            // The watch offer opened over the last response screen: not a screen change.
            QMetaObject::invokeMethod(flow, "_clear");
            continue;
        }
        // Read only after the change is seen, so frames of the old screen do not count. The timer
        // is not restarted: both waits share the 2 s.
        const int seen = frames;
        while (frames == seen && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (frames == seen) {
            std::printf("survey Next: the %s drew no frame within 2 s of the tap; no figures\n",
                qPrintable(screenOf(window.get()) ? screenOf(window.get())->objectName()
                                                  : QStringLiteral("next screen")));
            return 1;
        }
        samples << timer.nsecsElapsed() / 1.0e6;
        restarts = 0;
        QTest::qWait(30);
    }
    std::sort(samples.begin(), samples.end());
    // With 50 samples this is index 25, the upper of the two middle values.
    const double median = samples.at(samples.size() / 2);
    const double frame = 1000.0 / 60.0;
    std::printf("survey Next -> next screen's first frame: median %.1f ms, min %.1f ms, max %.1f "
                "ms over %lld taps (%s two frames of %.1f ms)\n",
        median, samples.first(), samples.last(), qlonglong(samples.size()),
        median < 2 * frame ? "under" : "OVER", frame);
    // Two frames at 60 Hz are about 33.3 ms. Exit code 0 means under that, 2 at or over it, and 1
    // is kept for runs without figures.
    return median < 2 * frame ? 0 : 2;
}
