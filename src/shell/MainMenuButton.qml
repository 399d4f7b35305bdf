import QtQuick
import Tavra.Core
import Tavra.Controls

// One main button of the home screen. Active: coloured, white border, icon and title, tappable
// and drawn at the pulse's opacity. Inactive: theme primary with onPrimary content, no taps.
Rectangle {
    id: button
    property bool active: false
    property color activeColor: "transparent"
    property string iconName
    property bool iconOutlined: false
    property string label
    property real fontSize: 20
    property real baseSize: 336
    property real pulse: 1
    signal tapped

    readonly property color contentColor: active ? Theme.onAccent : Theme.onPrimary

    color: active ? activeColor : Theme.primary
    border.color: active ? Theme.onAccent : Theme.onPrimary
    border.width: 0.015 * baseSize
    radius: 20
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: if (button.active) button.tapped()
    opacity: active ? pulse : 1
    // While it pulses, the button is drawn once into a layer and each frame only blends that
    // image: the software renderer would otherwise redraw the border, icon and title glyphs at
    // every step of the pulse.
    layer.enabled: active

    Column {
        anchors.centerIn: parent
        width: parent.width - 2 * button.border.width
        spacing: (button.height - icon.height - title.height) / 3
        MaterialIcon {
            id: icon
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.iconName
            outlined: button.iconOutlined
            size: 0.4 * button.baseSize
            color: button.contentColor
        }
        Text {
            id: title
            width: parent.width
            text: button.label
            color: button.contentColor
            font.weight: 700
            font.pixelSize: button.fontSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.active
        onClicked: button.tapped()
    }
}
