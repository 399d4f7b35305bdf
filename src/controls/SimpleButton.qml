import QtQuick

// An outlined light button holding grey text.
Rectangle {
    id: button
    property string text
    property real fontSize: 21
    property int fontWeight: 600
    signal clicked

    implicitWidth: label.implicitWidth + 16 + 16
    implicitHeight: label.implicitHeight + 16 + 12
    color: mouse.pressed ? "#FFD8D8D8" : "#FFEAEAEA"
    radius: 5
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.onPressAction: button.clicked()
    border.color: "#FFD1D1D1"
    border.width: 1

    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        color: "#FF626262"
        font.pixelSize: button.fontSize
        font.weight: button.fontWeight
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
