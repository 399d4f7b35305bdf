import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core

// The root object: one window whose only screen is the home screen. The dark scheme is always in
// effect (Theme); the light one is kept beside it.
ApplicationWindow {
    id: root
    objectName: "TavraShell"
    title: "Tavra Shell"
    color: Theme.background
    width: 1280
    height: 800

    Connections {
        target: CurrentTheme
        function onChanged() { Diagnostics.print("Theme changed.") }
    }

    HomeScreen {
        anchors.fill: parent
    }
}
