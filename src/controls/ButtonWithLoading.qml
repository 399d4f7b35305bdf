import QtQuick

// The red "Disconnect" button: a white spinner while busy, else the power-off icon.
Rectangle {
    id: button
    property var action: null
    property bool busy: false

    implicitHeight: 75
    implicitWidth: content.implicitWidth + 40
    color: mouse.pressed ? "#FFE04040" : "#FFFF4949"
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
            color: "white"
        }
        MaterialIcon {
            visible: !button.busy
            anchors.verticalCenter: parent.verticalCenter
            name: "power_off"
            size: 28
            color: "white"
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: "Disconnect"
            color: "white"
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
