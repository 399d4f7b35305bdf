import QtQuick
import Tavra.Core

// A filled button with square top corners and the given bottom radii; an empty box of height
// h/10 sets its height, the text is white, weight 600, size h/27.
Item {
    id: button
    property string text
    property color color: Theme.onSecondary
    // The screen's height as the user sees it (a panel mounted a quarter turn: the window's width).
    property real screenHeight: Display.turned ? Window.width : Window.height
    property real radiusBottomLeft: 0
    property real radiusBottomRight: 0
    signal clicked

    implicitHeight: screenHeight / 10
    implicitWidth: label.implicitWidth + 32
    Accessible.role: Accessible.Button
    Accessible.name: button.text
    Accessible.onPressAction: button.clicked()

    CornerRect {
        anchors.fill: parent
        color: mouse.pressed ? Qt.darker(button.color, 1.15) : button.color
        borderColor: Qt.darker(button.color, 1.25)
        borderWidth: 1
        bottomLeftRadius: button.radiusBottomLeft
        bottomRightRadius: button.radiusBottomRight
    }
    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Theme.onAccent
        font.weight: Font.DemiBold
        font.pixelSize: button.screenHeight / 27
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
