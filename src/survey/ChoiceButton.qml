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
    // The smallest a tile's label may shrink to and still be read at arm's length.
    readonly property real minLabelSize: Math.max(11, b * 0.6)

    readonly property real faceWidth: hasIcon ? Math.min(c, maxWidth - 30) : Math.min(c * 1.7, maxWidth)
    width: hasIcon ? faceWidth + 30 : faceWidth
    implicitHeight: hasIcon ? a : a / 2
    Accessible.role: Accessible.CheckBox
    Accessible.name: choice.label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: button.tapped()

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
            color: button.selected ? Theme.onAccent : Theme.onChoice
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
        color: Theme.choiceFace

        Rectangle {
            anchors.fill: parent
            radius: button.a / 10
            color: button.selected ? Theme.onSecondary : Theme.onBackground
            clip: true

            Column {
                id: tileColumn
                width: parent.width
                Item { width: 1; height: button.a / 5 }
                Text {
                    id: emoji
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: button.choice.icon
                    font.family: "Noto Color Emoji"
                    font.pixelSize: button.a / 2
                }
                Item { width: 1; height: button.a / 5 }
                // The whole label, always: on two lines where one is too narrow, and smaller
                // (down to a floor) where two are not enough, inside the tile above its strip.
                Text {
                    objectName: "choiceLabel"
                    x: 4
                    width: parent.width - 8
                    height: Math.max(button.minLabelSize * 1.3, button.height - emoji.height
                        - 2 * button.a / 5 - button.a / 12 - 2)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignTop
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    fontSizeMode: Text.Fit
                    minimumPixelSize: button.minLabelSize
                    text: button.choice.label
                    font.pixelSize: button.b
                    font.weight: 600
                    lineHeight: 0.95
                    color: button.selected ? Theme.onBackground : Theme.onSheet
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
