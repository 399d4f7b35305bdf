pragma ComponentBehavior: Bound

import QtQuick
import Tavra.Core

// `loadingDots`: five filled circles of H/48, 8 px of space on each side; the first `count` in
// the given colour, the rest light grey.
Row {
    id: dots
    property int count: 0
    property color colour: Theme.onBackground
    property real screenHeight: 800
    readonly property color unlit: Theme.dotUnlit

    Repeater {
        model: 5
        Item {
            required property int index
            objectName: "loadingDot" + index
            readonly property color dotColour: index < dots.count ? dots.colour : dots.unlit
            width: dots.screenHeight / 48 + 16
            height: dots.screenHeight / 48
            Text {
                anchors.centerIn: parent
                text: "circle"
                font.family: "Material Icons"
                font.pixelSize: dots.screenHeight / 48
                color: parent.dotColour
            }
        }
    }
}
