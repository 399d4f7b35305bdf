import QtQuick
import Tavra.Controls

// The snack bar of a page: the current message of its queue at the bottom of the space given; a
// swipe down dismisses it and the next waiting message (if any) follows.
Item {
    id: area
    objectName: "snackBarView"
    readonly property alias queue: queue
    readonly property real restY: height - panel.height
    // How much of the page's bottom the message takes: a page lifts its controls by this much so
    // that a message never covers a button or a row the user may need.
    readonly property real coveredHeight: queue.shown ? panel.height : 0

    function show(message) { queue.show(message); }

    anchors.fill: parent

    SnackBarQueue { id: queue }

    Rectangle {
        id: panel
        objectName: "pageSnackBar"
        visible: queue.shown
        y: area.restY
        width: parent.width
        height: label.implicitHeight + 28
        color: "#FF323232"
        onVisibleChanged: y = area.restY

        Text {
            textFormat: Text.PlainText
            id: label
            objectName: "pageSnackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            width: parent.width - 48
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            color: "white"
            text: queue.text
        }

        MouseArea {
            anchors.fill: parent
            drag.target: panel
            drag.axis: Drag.YAxis
            drag.minimumY: area.restY
            drag.maximumY: area.height
            onReleased: {
                if (panel.y > area.restY + panel.height / 3)
                    queue.dismiss();
                panel.y = area.restY;
            }
        }
    }
}
