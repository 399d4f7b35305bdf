import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core

// Offer of the 48-hour watch monitoring at the end of a survey. A tap outside closes it without
// either action. (Stand-in with the shared start dialog's look and object names.)
Popup {
    id: dialog
    objectName: "watchDialog"

    property real w: parent ? parent.width : 0
    property real h: parent ? parent.height : 0
    signal later()
    signal start()

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    width: 0.5 * w
    height: 0.5 * h
    x: (w - width) / 2
    y: (h - height) / 2
    padding: 0

    background: Rectangle {
        radius: 20
        color: Theme.surface
    }

    contentItem: Item {
        Row {
            id: title
            y: 30
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: dialog.h / 70
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue334"
                font.family: "Material Icons"
                font.pixelSize: dialog.h / 16
                color: "#FF0EA8E2"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "48 Hour Health \nMonitoring"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: dialog.h / 23
                font.weight: 700
                color: "#FF0EA8E2"
            }
        }
        Text {
            anchors.top: title.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 30
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Kindly wear your watch for the next 48 hours so we can assess your health. Please tap start once you have the wearable on."
            font.pixelSize: dialog.h / 30
            font.weight: 500
            color: Theme.onBackground
        }
        Row {
            anchors.bottom: parent.bottom
            Capsule {
                objectName: "watchLaterButton"
                label: "Later"
                color: Theme.error
                leftCorner: true
                onTapped: dialog.later()
            }
            Capsule {
                objectName: "watchStartButton"
                label: "Start"
                color: Theme.onSecondary
                leftCorner: false
                onTapped: dialog.start()
            }
        }
    }

    component Capsule: Item {
        id: capsule
        property string label
        property color color
        property bool leftCorner
        signal tapped()
        width: 0.25 * dialog.w
        height: dialog.h / 12
        clip: true
        Rectangle {
            // Only the outer bottom corner is rounded.
            x: capsule.leftCorner ? 0 : -20
            y: -20
            width: parent.width + 20
            height: parent.height + 20
            radius: 20
            color: capsule.color
        }
        Text {
            anchors.centerIn: parent
            text: capsule.label
            font.pixelSize: dialog.h / 30
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: capsule.tapped()
        }
    }
}
