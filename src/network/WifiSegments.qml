pragma ComponentBehavior: Bound

import QtQuick
import Tavra.Core

// The two-segment sliding selector: a white thumb on a light grey track under the chosen label.
Rectangle {
    id: track
    property list<string> labels: ["Available", "Saved"]
    property int selected: 0
    signal chosen(int index)

    readonly property real segmentWidth: Math.min(350, (width - 8) / labels.length)
    implicitHeight: 52
    radius: 9
    color: Theme.segmentTrack

    Rectangle {
        id: thumb
        y: 4
        x: 4 + track.selected * track.segmentWidth
        width: track.segmentWidth
        height: track.height - 8
        radius: 7
        color: Theme.sheet
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }
    Row {
        x: 4
        Repeater {
            model: track.labels
            Item {
                required property string modelData
                required property int index
                objectName: "wifiTab_" + modelData
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: index === track.selected
                width: track.segmentWidth
                height: track.height
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: parent.modelData
                    color: Theme.onSheet
                    font.pixelSize: 22
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: track.chosen(parent.index)
                }
            }
        }
    }
}
