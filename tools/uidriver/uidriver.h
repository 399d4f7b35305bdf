#pragma once

#include <QPointF>
#include <QString>

class QQuickItem;
class QQuickWindow;

// Drives the real views as a user would, for the UI tests and the tour: items are found by their
// objectName among what the window shows (popups included), taps land on an item's centre through
// the window system interface, and the screen is judged once it rests. Built apart from the
// product: the shell's binary links none of it.
namespace Ui {

// How long to wait, by what is waited for. Generous, since the sanitizer build and the cross
// build's emulator run several times slower; a wait whose condition holds ends at once.
namespace Wait {
// A control or screen to appear or go after a tap or a service's answer.
constexpr int shown = 15000;
// A state reached through a service: its answer, or the next round of a poll.
constexpr int service = 15000;
// Everything on the screen to stop moving and fading (a page's cross-fade, a dialog coming in).
constexpr int settled = 10000;
// A view's 200 ms fade in or out, with a frame to spare.
constexpr int fade = 250;
// One frame: an item that has just appeared is laid out and drawn before it is tapped.
constexpr int frame = 30;
// Between two keys on a keyboard or keypad.
constexpr int keystroke = 40;
} // namespace Wait

// The first visible item of that objectName below `from`, also one drawn transparent for a
// moment (a pulsing control at the bottom of its pulse).
QQuickItem *find(QQuickItem *from, const QString &name);
QQuickItem *find(QQuickWindow *window, const QString &name);

// The same, but only where the user can see it: nothing on its way there is fully transparent.
QQuickItem *shown(QQuickItem *from, const QString &name);
QQuickItem *shown(QQuickWindow *window, const QString &name);

// A key of the on-screen keyboard by the text it types (keys carry no objectName).
QQuickItem *findKey(QQuickItem *from, const QString &text);

// The `text` of the item `find` finds; "<not shown>" when there is none.
QString text(QQuickWindow *window, const QString &name);

// An item's centre, in the window's coordinates.
QPointF centreOf(QQuickItem *item);

// A tap at a point of the window, as real input arrives (a mouse event sent straight to the
// window would not reach the items).
void tapAt(QQuickWindow *window, QPointF scenePos);
void tap(QQuickWindow *window, QQuickItem *item);
// Waits until the item is shown, then taps its centre; false (with a warning) when it never is.
bool tap(QQuickWindow *window, const QString &name, int timeoutMs = Wait::shown);

// Taps the on-screen keyboard's key for each character; false when a key is missing.
bool type(QQuickWindow *window, const QString &text);

// Nothing on the screen is still moving or fading: a tap now lands where the user would see its
// target.
bool settled(QQuickWindow *window, int timeoutMs = Wait::settled);

// The screen judged as the tour judges its steps: once it rests, the screen check must find
// nothing. `findings` gets every problem, one a line:
//   QVERIFY2(Ui::judged(window, &found), qPrintable(found));
bool judged(QQuickWindow *window, QString *findings);

// Saves what the window shows as a PNG at `path`, making its folder.
bool grab(QQuickWindow *window, const QString &path);

} // namespace Ui
