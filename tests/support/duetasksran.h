#pragma once

#include "clock.h"
#include "instanttimer.h"

#include <QSignalSpy>

// "Nothing became due" means something only once what could have become due had its chance:
// tasks due now (the clock is frozen) run on the next turns of the event loop. Two such tasks in
// a row have run, however long a loaded machine takes for them.
inline bool dueTasksRan()
{
    for (int round = 0; round < 2; ++round) {
        InstantTimer reference;
        QSignalSpy ran(&reference, &InstantTimer::timeout);
        reference.start(Clock::instance()->nowMs());
        if (!ran.wait(30000) && ran.count() != 1)
            return false;
    }
    return true;
}
