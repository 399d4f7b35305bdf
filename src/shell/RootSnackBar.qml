import QtQuick
import Tavra.Controls
import Tavra.System

// The shell-wide snack bar, above every popup: messages that must reach the user after the page
// that asked has closed (a power request and its refusal). Give it the window's overlay as
// parent.
SnackBarView {
    id: bar
    objectName: "rootSnackBar"
    z: 1000

    Connections {
        target: SystemNotices
        function onNotice(text) { bar.show(text); }
    }
}
