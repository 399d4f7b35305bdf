import QtQuick

// A short message at the bottom of the screen for 4 seconds; a swipe down dismisses it.
Item {
    id: snack
    objectName: "snackBarArea"

    property alias text: label.text
    readonly property bool shown: panel.visible
    readonly property real restY: height - panel.height

    function show(message) {
        label.text = message
        panel.y = restY
        panel.visible = true
        timer.restart()
    }
    function hide() {
        panel.visible = false
        timer.stop()
    }

    anchors.fill: parent

    Rectangle {
        id: panel
        objectName: "snackBar"
        visible: false
        width: parent.width
        height: label.implicitHeight + 28
        color: "#FF323232"

        Text {
            id: label
            objectName: "snackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            width: parent.width - 48
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            color: "white"
        }

        MouseArea {
            anchors.fill: parent
            drag.target: panel
            drag.axis: Drag.YAxis
            drag.minimumY: snack.restY
            drag.maximumY: snack.height
            onReleased: {
                if (panel.y > snack.restY + panel.height / 3)
                    snack.hide()
                else
                    panel.y = snack.restY
            }
        }
    }

    Timer {
        id: timer
        interval: 4000
        onTriggered: snack.hide()
    }
}
