import QtQuick
import Tavra.Core
import Tavra.Shell

// The watch monitoring panel: label, status line and, while the protocol runs, the countdown.
Item {
    id: panel
    required property HomeScreenState homeState
    property real screenWidth: 1280
    property real screenHeight: 800
    property real pulse: 1
    signal tapped

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Watch Monitoring, " + status.text + (countdown.visible ? ", " + panel.homeState.countdownText : "")
    Accessible.onPressAction: panel.tapped()

    Row {
        id: row
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "watchLabel"
                text: "Watch Monitoring"
                font.pixelSize: panel.screenHeight / 30
                font.weight: 400
                color: panel.homeState.protocolRunning ? Theme.onBackground
                     : panel.homeState.protocolStartable ? Theme.attention : Theme.muted
            }
            Text {
                id: status
                objectName: "watchStatus"
                text: panel.homeState.protocolStartable ? "Tap to start" : panel.homeState.protocolRunning ? "Active" : "Inactive"
                font.pixelSize: panel.screenHeight / 31
                font.weight: 600
                color: panel.homeState.protocolStartable ? Theme.attention : panel.homeState.protocolRunning ? Theme.running : Theme.muted
                opacity: panel.homeState.protocolStartable ? panel.pulse : 1
                // While it pulses, drawn once into a layer: each step only blends that image
                // instead of drawing the glyphs again in software.
                layer.enabled: panel.homeState.protocolStartable
            }
        }
        Item {
            id: countdown
            visible: panel.homeState.protocolRunning
            width: visible ? panel.screenWidth / 40 + panel.screenWidth / 10 : 0
            height: panel.screenHeight / 11
            // Made only while the protocol runs: the first frame does not show it, and its text
            // would load a font of its own before that frame.
            Loader {
                id: countdownLoader
                active: countdown.visible
                x: panel.screenWidth / 40
                width: panel.screenWidth / 10
                height: panel.screenHeight / 11
                // The Loader sizes the box; its text and size come through the Bindings below,
                // so the component itself reaches nothing outside it.
                sourceComponent: Rectangle {
                    property alias text: countdownText.text
                    property alias pixelSize: countdownText.font.pixelSize
                    objectName: "countdownBox"
                    radius: 10
                    color: Theme.running
                    Text {
                        id: countdownText
                        objectName: "countdownText"
                        anchors.centerIn: parent
                        color: Theme.onAccent
                        font.weight: 700
                    }
                }
                Binding {
                    target: countdownLoader.item
                    property: "text"
                    value: panel.homeState.countdownText
                    when: countdownLoader.status === Loader.Ready
                }
                Binding {
                    target: countdownLoader.item
                    property: "pixelSize"
                    value: panel.screenHeight / 16
                    when: countdownLoader.status === Loader.Ready
                }
            }
        }
    }
    // On a small panel the two lines are less than a finger high: the tap area is at least 44.
    MouseArea {
        objectName: "watchPanelArea"
        anchors.centerIn: parent
        width: Math.max(parent.width, 44)
        height: Math.max(parent.height, 44)
        onClicked: panel.tapped()
    }
}
