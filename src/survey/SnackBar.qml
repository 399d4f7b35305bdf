import QtQuick

// A short message at the bottom of the screen for 4 seconds; a swipe down dismisses it. It sits
// in the bottom bar between "Previous" and "Next", so it covers neither of them.
Item {
    id: snack
    objectName: "snackBarArea"

    property alias text: label.text
    readonly property bool shown: panel.visible
    // The survey screens' bottom bar: inset h/30, h/9 high, a button of w/4 at each end.
    readonly property real barInset: height / 30
    readonly property real barHeight: height / 9
    readonly property real sideSpace: barInset + width / 4 + 12
    readonly property real restY: height - barInset - barHeight / 2 - panel.height / 2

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
        x: snack.sideSpace
        width: parent.width - 2 * snack.sideSpace
        height: label.implicitHeight + 16
        radius: 5
        color: "#FF323232"

        Text {
            id: label
            objectName: "snackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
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
