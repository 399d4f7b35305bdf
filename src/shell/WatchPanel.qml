import QtQuick
import Tavra.Core

// The watch monitoring panel: label, status line and, while the protocol runs, the countdown.
Item {
    id: panel
    property var state
    property real screenWidth: 1280
    property real screenHeight: 800
    property real pulse: 1
    signal tapped

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Watch Monitoring, " + status.text + (countdown.visible ? ", " + countdownText.text : "")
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
                color: panel.state.protocolRunning ? Theme.onBackground
                     : panel.state.protocolStartable ? Theme.attention : Theme.muted
            }
            Text {
                id: status
                objectName: "watchStatus"
                text: panel.state.protocolStartable ? "Tap to start" : panel.state.protocolRunning ? "Active" : "Inactive"
                font.pixelSize: panel.screenHeight / 31
                font.weight: 600
                color: panel.state.protocolStartable ? Theme.attention : panel.state.protocolRunning ? Theme.running : Theme.muted
                opacity: panel.state.protocolStartable ? panel.pulse : 1
                // While it pulses, drawn once into a layer: each step only blends that image
                // instead of drawing the glyphs again in software.
                layer.enabled: panel.state.protocolStartable
            }
        }
        Item {
            id: countdown
            visible: panel.state.protocolRunning
            width: visible ? panel.screenWidth / 40 + box.width : 0
            height: box.height
            Rectangle {
                id: box
                objectName: "countdownBox"
                x: panel.screenWidth / 40
                width: panel.screenWidth / 10
                height: panel.screenHeight / 11
                radius: 10
                color: Theme.running
                Text {
                    id: countdownText
                    objectName: "countdownText"
                    anchors.centerIn: parent
                    text: panel.state.countdownText
                    color: Theme.onAccent
                    font.weight: 700
                    font.pixelSize: panel.screenHeight / 16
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
