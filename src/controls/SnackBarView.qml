import QtQuick
import Tavra.Controls
import Tavra.Core

// The snack bar of a page: the current message of its queue, by default across the bottom of the
// space given; a swipe down dismisses it and the next waiting message (if any) follows. A screen
// with its own bottom bar places the message inside that bar instead (the survey: between
// "Previous" and "Next", so it covers neither).
Item {
    id: area
    objectName: "snackBarView"
    readonly property alias queue: queue
    readonly property bool shown: queue.shown
    // The message's own height, for a `restY` that centres it somewhere.
    readonly property real messageHeight: panel.height
    property real restY: height - panel.height
    // Space left free at each side of the message, and the message's own look.
    property real sideMargin: 0
    property real horizontalPadding: 24
    property real verticalPadding: 14
    property alias radius: panel.radius
    property alias horizontalAlignment: label.horizontalAlignment
    // How much of the page's bottom the message takes: a page lifts its controls by this much so
    // that a message never covers a button or a row the user may need.
    readonly property real coveredHeight: queue.shown ? panel.height : 0

    function show(message: string) { queue.show(message); }

    anchors.fill: parent

    SnackBarQueue { id: queue }

    Rectangle {
        id: panel
        objectName: "pageSnackBar"
        visible: queue.shown
        x: area.sideMargin
        // A swipe moves the message; it goes back to rest (bound again, so that a message of
        // another height still rests where it should) when the finger lifts.
        y: area.restY
        width: parent.width - 2 * area.sideMargin
        height: label.implicitHeight + 2 * area.verticalPadding
        color: Theme.snackBar
        onVisibleChanged: y = Qt.binding(() => area.restY)

        Text {
            id: label
            objectName: "pageSnackBarText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: area.horizontalPadding
            width: parent.width - 2 * area.horizontalPadding
            wrapMode: Text.WordWrap
            font.pixelSize: 18
            color: Theme.onBackground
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
                panel.y = Qt.binding(() => area.restY);
            }
        }
    }
}
