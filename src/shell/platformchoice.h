#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Which Qt platform plugin draws on a board's panel, decided at start like the scene graph: eglfs
// where a GPU draws (see SceneGraphChoice), linuxfb on the KMS display's dumb buffers where none
// does, linuxfb on the framebuffer device where there is no KMS display at all. eglfs without a
// GPU would take Mesa's software OpenGL, whose shader compiler writes machine code at run time and
// is killed by the unit's MemoryDenyWriteExecute=.
namespace PlatformChoice {

struct Choice
{
    QByteArray platform; // empty: leave it to Qt
    bool drmDumbBuffers = false; // linuxfb draws through KMS (QT_QPA_FB_DRM)
};

// For the board under root ("/" on a device; a fake tree in the tests).
Choice choiceFor(const QString &root = QStringLiteral("/"));

// Before the application object, on a console only: an explicit QT_QPA_PLATFORM, or a desk's
// X11 or Wayland session, keeps Qt's own choice.
void apply();

// What the platform needs to draw at all, for the check at start: the device files (a pattern
// such as /dev/dri/card* or one path), of which one must be there and readable and writable, and
// the words for their absence. No devices: nothing to check (a desk's session, platforms and eglfs
// integrations the check does not know).
struct DisplayNeed
{
    QStringList devices;
    QString missing;
};

// From QT_QPA_PLATFORM, QT_QPA_EGLFS_INTEGRATION, QT_QPA_FB_DRM and a desk's session variables.
DisplayNeed displayNeed();

// Before anything else: without the display its platform needs, the shell would only abort, and
// the unit would start it again and again. A display still being probed (its driver loads late,
// udev has not yet given it its group) is waited for, up to TAVRA_DISPLAY_WAIT seconds (10).
// False when none came: the line saying why is printed once per boot (a mark in the runtime
// directory, which the unit keeps across restarts and /run loses at boot), and the shell exits
// for the unit to try again.
bool awaitDisplay();

} // namespace PlatformChoice
