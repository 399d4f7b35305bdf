import QtQuick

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
        color: mouse.pressed ? "#FFD8D8D8" : "#FFEAEAEA"
        border.color: "#FFD1D1D1"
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
                color: "#FF626262"
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                color: "#FF626262"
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
