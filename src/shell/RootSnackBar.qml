import QtQuick
import Tavra.Controls
import Tavra.System

// The shell-wide snack bar, above every popup: messages that must reach the user after the page
// that asked has closed (a power request and its refusal). In a layer of the window's content item
// (Main.qml): Qt Quick Controls puts its overlay (the popups and their dimmers) there at z
// 1000001, so the bar's layer lies above it without the root window loading Controls for it.
SnackBarView {
    id: bar
    objectName: "rootSnackBar"

    Connections {
        target: SystemNotices
        function onNotice(text) { bar.show(text); }
        function onUrgentNotice(text) { bar.queue.showNow(text); }
    }
}
