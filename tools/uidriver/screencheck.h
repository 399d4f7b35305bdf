#pragma once

#include <QStringList>

class QQuickWindow;

// What a patient sees on one screen, checked item by item: every visible text whole and inside
// its box, its window, any clipping ancestor and what it is painted on (the nearest filled
// rectangle or popup frame), a text in a list where the list shows it; partly transparent and
// pulsing items judged as at full strength, and a text still moving or fading reported as
// "unsettled" so the caller looks again once it rests; no word of a message broken or too wide
// for its line; no two texts on top of each other; no snack bar or non-modal popup over a control
// the user may tap; every tappable control at least 44 x 44 px and named for a screen reader (an
// accessible name and role). Returns one line per problem, all of them, empty when the screen
// is sound. The accepted exceptions are listed, with their reasons, in screencheck.cpp.
namespace ScreenCheck {

// The smallest side of a tap target a finger hits reliably.
constexpr double minTapSide = 44.0;

QStringList check(QQuickWindow *window);

} // namespace ScreenCheck
