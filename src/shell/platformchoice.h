#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace PlatformChoice
