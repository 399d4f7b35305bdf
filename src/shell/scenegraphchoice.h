#pragma once

#include <QString>

// Which scene graph a board gets. OpenGL only where a GPU draws it: a render node whose kernel
// driver has a hardware EGL driver (Mesa's DRI driver of that name, or a vendor GPU's device).
// A KMS display without a GPU (a /dev/dri/card* and no render node, or a software DRM driver such
// as vgem) would get Mesa's software OpenGL, which compiles shaders to machine code and so cannot
// run under the unit's MemoryDenyWriteExecute=; the software scene graph needs no such memory and
// redraws only what changed.
namespace SceneGraphChoice {

// Whether the board under root ("/" on a device; a fake tree in the tests) renders in hardware:
// reads dev/dri, sys/class/drm and the DRI driver folders under usr/lib.
bool hasHardwareRendering(const QString &root = QStringLiteral("/"));

// Before the application object: the software scene graph unless hasHardwareRendering(). A
// QT_QUICK_BACKEND setting (e.g. in a drop-in of the unit) overrides the choice either way.
void apply();

} // namespace SceneGraphChoice
