import QtQuick
import Tavra.Core

// One layer of the shell's scene, a child of the window's content item, turned as the panel is
// mounted (Display.rotation, clockwise, about the window's centre) and laid out at the turned
// size, so an 800x1280 panel at 90 shows a 1280x800 shell. Qt Quick Controls turns its popup
// overlay to the window's content orientation the same way (Main.qml sets it from Display).
Item {
    width: Display.turned ? parent.height : parent.width
    height: Display.turned ? parent.width : parent.height
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    rotation: Display.rotation
}
