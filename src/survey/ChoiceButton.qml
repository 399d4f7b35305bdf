import QtQuick
import Tavra.Core

// One answer choice. A choice with an emoji is a square tile; one without is a wide text button.
// a, b and c are the size bases h/4, h/27 and w/6.
Item {
    id: button

    property var choice
    property real a
    property real b
    property real c
    // The grid cell: a button never spills into its neighbours.
    property real maxWidth: Infinity
    signal tapped()

    readonly property bool selected: choice.selected
    readonly property bool hasIcon: choice.icon !== ""

    readonly property real faceWidth: hasIcon ? Math.min(c, maxWidth - 30) : Math.min(c * 1.7, maxWidth)
    width: hasIcon ? faceWidth + 30 : faceWidth
    implicitHeight: hasIcon ? a : a / 2

    // Text button: the label and, at the right end, a strip in the choice colour.
    Rectangle {
        visible: !button.hasIcon
        width: button.faceWidth
        height: button.a / 2
        anchors.verticalCenter: parent.verticalCenter
        radius: 5
        color: button.selected ? Theme.onSecondary : Theme.onBackground

        Text {
            width: button.faceWidth - button.c / 15
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: button.choice.label
            font.pixelSize: button.b
            font.weight: 600
            color: button.selected ? "white" : "#FF3F3F3F"
        }
        Item {
            anchors.right: parent.right
            width: button.c / 15
            height: parent.height
            clip: true
            Rectangle {
                x: -radius
                width: parent.width + radius
                height: parent.height
                radius: 5
                color: button.choice.color
            }
        }
    }

    // Tile: emoji, label and a strip in the choice colour along the bottom.
    Rectangle {
        visible: button.hasIcon
        x: 15
        width: button.faceWidth
        height: parent.height
        radius: button.a / 10
        color: "#FFE4E4E4"

        Rectangle {
            anchors.fill: parent
            radius: button.a / 10
            color: button.selected ? Theme.onSecondary : Theme.onBackground
            clip: true

            Column {
                width: parent.width
                Item { width: 1; height: button.a / 5 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: button.choice.icon
                    font.family: "Noto Color Emoji"
                    font.pixelSize: button.a / 2
                }
                Item { width: 1; height: button.a / 5 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: button.choice.label
                    font.pixelSize: button.b
                    font.weight: 600
                    color: button.selected ? Theme.onBackground : "black"
                }
            }
            Item {
                anchors.bottom: parent.bottom
                width: parent.width
                height: button.a / 12
                clip: true
                Rectangle {
                    y: -radius
                    width: parent.width
                    height: parent.height + radius
                    radius: button.a / 10
                    color: button.choice.color
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.tapped()
    }
}
