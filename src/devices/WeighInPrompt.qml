import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core
import Tavra.Devices

// The "Step on Scale" prompt in the shell's large alert-dialog look (0.5 w x 0.5 h, radius 20,
// icon and title in blue, full-width "Continue" capsule). It cannot be dismissed by a tap outside.
Popup {
    id: popup
    objectName: "weighInPromptPopup"
    required property WeighIn weighIn
    readonly property real h: parent ? parent.height : 800
    readonly property real w: parent ? parent.width : 1280

    anchors.centerIn: parent
    z: 90
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: 0.5 * w
    height: 0.5 * h
    background: Rectangle {
        color: Theme.surface
        radius: 20
    }

    contentItem: Item {
        objectName: "weighInPrompt"
        Column {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: continueButton.top

            Item { width: 1; height: 28 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "monitor_weight"
                    font.family: "Material Icons"
                    font.pixelSize: popup.h / 20
                    color: "#FF0EA8E2"
                }
                Text {
                    objectName: "weighInTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Step on Scale"
                    color: "#FF0EA8E2"
                    font.weight: 700
                    font.pixelSize: popup.h / 23
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            Text {
                objectName: "weighInText"
                width: parent.width - 40
                x: 20
                topPadding: 20
                bottomPadding: 20
                text: "Kindly step on the connected scale so we can collect your weight and composition"
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onBackground
                font.weight: 500
                font.pixelSize: popup.h / 30
            }
        }

        // thinButtonCapsule: full width, both bottom corners rounded.
        Rectangle {
            id: continueButton
            objectName: "weighInContinue"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: popup.h / 10
            color: tap.pressed ? Qt.darker("#FF0EA8E2", 1.2) : "#FF0EA8E2"
            radius: 20
            Rectangle {
                id: squareTop
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: parent.radius
                color: parent.color
            }
            Text {
                anchors.centerIn: parent
                text: "Continue"
                color: "white"
                font.weight: 600
                font.pixelSize: popup.h / 27
            }
            MouseArea {
                id: tap
                anchors.fill: parent
                onClicked: popup.weighIn.confirm()
            }
        }
    }
}
