import QtQuick
import Tavra.Core
import Tavra.Controls

// The square settings button of the home screen header.
Rectangle {
    id: button
    property real side: 53
    property real screenHeight: 800
    property string icon: "settings"
    property string accessibleName: "Settings"
    signal clicked

    width: side
    height: side
    radius: 0.2 * side
    // Pressed, only the fill goes to half opacity; border and icon stay as they are.
    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, mouse.pressed ? 0.5 : 1)
    border.color: Theme.onPrimary
    border.width: screenHeight / 200
    Accessible.role: Accessible.Button
    Accessible.name: button.accessibleName
    Accessible.onPressAction: button.clicked()

    MaterialIcon {
        anchors.centerIn: parent
        name: button.icon
        size: 1.3 * button.screenHeight / 40
        color: Theme.onBackground
    }
    // The box follows the screen (h/15); the finger needs 44 px even where the box is smaller.
    MouseArea {
        id: mouse
        anchors.centerIn: parent
        width: Math.max(parent.width, 44)
        height: Math.max(parent.height, 44)
        onClicked: button.clicked()
    }
}
