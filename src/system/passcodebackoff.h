#pragma once

#include <QString>
#include <QtGlobal>

// How long the lock screen's keypad waits after wrong passcodes, kept on disk so that neither a
// restart of the shell nor a reboot from the power page (which asks for no passcode) starts the
// count again. Within one boot a wait runs on the boot clock (Clock::elapsedMs), which no
// wall-clock step moves; across a reboot that clock starts again, so the rest of a wait is
// reckoned on the wall clock, and a clock that is behind the time the wait was written (stepped
// back, or an RTC that lost its time) gives the whole wait again rather than a shorter one.
//
// The state file is `passcode_backoff.json` beside the schedule; the factory reset removes it.
namespace PasscodeBackOff {

inline constexpr int freeWrongEntries = 5;
inline constexpr int maxWaitMs = 60000;

int wrongInRow();
// Ms the keypad still waits (0: it takes digits).
qint64 waitLeftMs();
// A wrong entry: counts it and, past the free ones, starts the next wait (1 s doubling to 60 s).
void wrongEntry();
// A right entry, or a reset: the count starts again and the file goes.
void clear();
// Forgets what is in memory, so the next question reads the file again (a new process, in tests).
void reload();
// The state file (empty when the data directory cannot be made).
QString filePath();

} // namespace PasscodeBackOff
