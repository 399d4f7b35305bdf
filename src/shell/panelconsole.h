#pragma once

// The panel's virtual terminal, when the shell is started on it (the unit makes it the shell's
// terminal): cleared, its cursor hidden and switched to graphics mode, so the kernel's messages
// and the text left by the boot never show on the panel, not even between a crash and the next
// start (the mode outlives the process; the kernel shows the console's last picture meanwhile).
// Qt's own terminal handling then turns the keyboard off, so a plugged-in keyboard types into
// nothing. Does nothing when standard input is not a virtual terminal (a desk, the tests).
namespace PanelConsole {

void takeOver();

} // namespace PanelConsole
