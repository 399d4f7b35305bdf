import QtQuick
import Tavra.Core

// A tall light menu button: icon at the left, then the label.
Item {
    id: button
    property string icon
    property string label
    property bool outlined: false
    property var action: null

    implicitHeight: 85 + 10
    implicitWidth: 300
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: if (typeof button.action === "function") button.action()

    Rectangle {
        y: 5
        width: parent.width
        height: 85
        color: mouse.pressed ? Theme.cardPressed : Theme.card
        border.color: Theme.cardBorder
        border.width: 1
        radius: 5

        Row {
            anchors.verticalCenter: parent.verticalCenter
            MaterialIcon {
                width: 28 + 40
                height: 28 + 40
                name: button.icon
                outlined: button.outlined
                size: 28
                color: Theme.onCard
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: Theme.onCard
                font.pixelSize: 22
                font.weight: 500
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            onClicked: if (typeof button.action === "function") button.action()
        }
    }
}
