#pragma once

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Qt fires one thread's timers in the order they fall due. Once a timer of `ms` started now has
// fired, every timer of that length started earlier has had its chance: a "nothing happened"
// check waits for this instead of guessing a margin, and the wait takes as long as a loaded
// machine needs. (Timers of 2 s and more are coarse, up to 5 % late: the marker allows for it.)
inline bool timersOfRan(int ms)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(ms >= 2000 ? ms + ms / 20 + 1 : ms);
    return fired.wait(60000 + ms) || fired.count() == 1;
}

// Work posted before now has run: queued calls, and Qt's zero-length single shots (which are
// posted as queued calls), handled in the order they were posted.
inline bool postedWorkRan()
{
    QObject context;
    bool ran = false;
    QMetaObject::invokeMethod(
        &context, [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, 30000);
}
