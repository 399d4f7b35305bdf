// Preloaded into the tests of a cross build under Debian 12's qemu-user (7.2). That emulator hands
// waitid(P_PIDFD) to the host's kernel, which knows it, but refuses clone(CLONE_PIDFD) itself with
// EINVAL. Qt's process launcher takes the first as proof of the second and then cannot start any
// process (the private bus, the stand-ins, a test's own child). Here the probe fails as on a
// kernel without pidfds, so Qt starts processes with fork() and SIGCHLD. A board's kernel has both.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/syscall.h>

namespace {
constexpr long kPidfdIdType = 3; // P_PIDFD

// The variable is the guest's only: processes the tests start natively (dbus-daemon, the
// stand-ins) must not inherit a library they cannot load. The emulator hands it on by -E.
__attribute__((constructor)) void forgetPreload()
{
    unsetenv("LD_PRELOAD");
}
} // namespace

extern "C" long syscall(long number, ...)
{
    va_list args;
    va_start(args, number);
    long a[6];
    for (long &arg : a)
        arg = va_arg(args, long);
    va_end(args);
    if (number == SYS_waitid && a[0] == kPidfdIdType) {
        errno = EINVAL;
        return -1;
    }
    using Syscall = long (*)(long, ...);
    static const auto real = reinterpret_cast<Syscall>(dlsym(RTLD_NEXT, "syscall"));
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
