import QtQuick
import Tavra.Core

// An outlined light button holding grey text.
Rectangle {
    id: button
    property string text
    property real fontSize: 21
    property int fontWeight: 600
    signal clicked

    implicitWidth: label.implicitWidth + 16 + 16
    implicitHeight: label.implicitHeight + 16 + 12
    color: mouse.pressed ? Theme.cardPressed : Theme.card
    radius: 5
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.onPressAction: button.clicked()
    border.color: Theme.cardBorder
    border.width: 1

    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Theme.onCard
        font.pixelSize: button.fontSize
        font.weight: button.fontWeight
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
