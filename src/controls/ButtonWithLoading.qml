import QtQuick
import Tavra.Core

// The red "Disconnect" button: a white spinner while busy, else the power-off icon.
Rectangle {
    id: button
    property var action: null
    property bool busy: false

    implicitHeight: 75
    implicitWidth: content.implicitWidth + 40
    color: mouse.pressed ? Theme.dangerPressed : Theme.danger
    radius: 5
    Accessible.role: Accessible.Button
    Accessible.name: "Disconnect"
    Accessible.onPressAction: if (typeof button.action === "function") button.action()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10
        SizedLoader {
            objectName: "buttonSpinner"
            visible: button.busy
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.onAccent
        }
        MaterialIcon {
            visible: !button.busy
            anchors.verticalCenter: parent.verticalCenter
            name: "power_off"
            size: 28
            color: Theme.onAccent
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Disconnect"
            color: Theme.onAccent
            font.pixelSize: 22
            font.weight: 600
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: typeof button.action === "function"
        onClicked: button.action()
    }
}
