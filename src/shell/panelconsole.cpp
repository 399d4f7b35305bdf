#include "panelconsole.h"

#include "diagnostics.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace PanelConsole {

void takeOver()
{
    const int fd = STDIN_FILENO;
    int mode = 0;
    if (!::isatty(fd) || ::ioctl(fd, KDGETMODE, &mode) != 0)
        return;
    if (mode == KD_GRAPHICS)
        return; // an earlier run of the shell left it so: nothing has been drawn since
    // Clear the text, then hide the cursor, while the terminal still draws text.
    static const char clear[] = "\033[H\033[2J\033[3J\033[?25l";
    [[maybe_unused]] const ssize_t written = ::write(fd, clear, sizeof clear - 1);
    if (::ioctl(fd, KDSETMODE, KD_GRAPHICS) != 0)
        Diagnostics::line(QStringLiteral("Could not switch the console to graphics mode: ")
            + QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace PanelConsole
