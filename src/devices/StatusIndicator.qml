import QtQuick
import Tavra.Devices
import Tavra.Core

// `statusIndicator`: a disc in the state's colour with a white symbol at half its diameter.
Rectangle {
    id: indicator
    property real diameter: 40
    property int statusState: StatusState.Empty
    property string symbol: ""

    width: diameter
    height: diameter
    radius: diameter / 2
    color: StatusState.color(statusState)

    Text {
        anchors.centerIn: parent
        text: indicator.symbol
        font.family: "Material Icons"
        font.pixelSize: indicator.diameter / 2
        color: Theme.onAccent
    }
}
