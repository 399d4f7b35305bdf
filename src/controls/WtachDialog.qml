import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tavra.Core

// The start dialog of the 48-hour watch protocol. It runs the matching action when a button is
// tapped and does nothing else itself; a tap outside closes it without running either action.
DialogFrame {
    id: dialog
    objectName: "wtachDialog"
    property var laterAction: null
    property var startAction: null

    closePolicy: Popup.CloseOnPressOutside

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 30 }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: dialog.screenHeight / 70
            MaterialIcon {
                objectName: "dialogIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: "watch"
                size: dialog.screenHeight / 16
                color: Theme.onSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: "48 Hour Health \nMonitoring"
                color: Theme.onSecondary
                font.weight: 700
                font.pixelSize: dialog.screenHeight / 23
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "dialogText"
            Layout.fillWidth: true
            Layout.margins: 30
            text: "Kindly wear your watch for the next 48 hours so we can assess your health. Please tap start once you have the wearable on."
            color: Theme.onBackground
            font.weight: 500
            font.pixelSize: dialog.screenHeight / 30
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ThinButtonCapsule {
                objectName: "watchLaterButton"
                Layout.preferredWidth: dialog.screenWidth * 0.25
                text: "Later"
                color: Theme.error
                screenHeight: dialog.screenHeight
                radiusBottomLeft: 20
                onClicked: if (typeof dialog.laterAction === "function") dialog.laterAction()
            }
            Item { Layout.fillWidth: true }
            ThinButtonCapsule {
                objectName: "watchStartButton"
                Layout.preferredWidth: dialog.screenWidth * 0.25
                text: "Start"
                color: Theme.onSecondary
                screenHeight: dialog.screenHeight
                radiusBottomRight: 20
                onClicked: if (typeof dialog.startAction === "function") dialog.startAction()
            }
        }
    }
}
