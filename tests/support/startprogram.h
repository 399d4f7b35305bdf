#pragma once

#include <QProcess>
#include <QStringList>

// Starts one of the tests' own executables. A cross build's tests run under user-mode emulation
// (TAVRA_TEST_EMULATOR, the emulator and its options): the kernel cannot start the target's
// programs itself, the emulator can.
inline void startProgram(
    QProcess &process, const QString &program, const QStringList &arguments = {})
{
    QStringList emulator
        = qEnvironmentVariable("TAVRA_TEST_EMULATOR").split(u' ', Qt::SkipEmptyParts);
    if (emulator.isEmpty()) {
        process.start(program, arguments);
        return;
    }
    const QString command = emulator.takeFirst();
    process.start(command, emulator + QStringList { program } + arguments);
}
