import QtQuick
import Tavra.Core

// "Previous" / "Next" of the survey screens: a box of w/4 by h/9 holding an arrow and a text.
Rectangle {
    id: button

    property real w
    property real h
    property string label
    property string glyph
    property bool glyphFirst: true
    signal tapped()

    width: w / 4
    height: h / 9
    radius: 15
    color: Theme.onSecondary
    Accessible.role: Accessible.Button
    Accessible.name: button.label.trim()
    Accessible.onPressAction: button.tapped()

    Row {
        anchors.centerIn: parent
        spacing: 10
        layoutDirection: button.glyphFirst ? Qt.LeftToRight : Qt.RightToLeft

        Text {
            text: button.glyph
            font.family: "Material Icons"
            font.pixelSize: button.h / 20
            color: Theme.onAccent
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.label
            font.pixelSize: button.h / 20
            color: Theme.onAccent
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.tapped()
    }
}
