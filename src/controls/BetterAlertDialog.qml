import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tavra.Core

// The large message dialog: icon and title, text, and a full-width "Continue". A tap outside
// does not close it; "Continue" runs only its action, which closes the dialog when it should.
DialogFrame {
    id: dialog
    objectName: "betterAlertDialog"
    property string title
    property string text
    property string icon: "info"
    property var continueAction: null

    closePolicy: Popup.NoAutoClose

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 28 }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            MaterialIcon {
                objectName: "dialogIcon"
                anchors.verticalCenter: parent.verticalCenter
                name: dialog.icon
                size: dialog.screenHeight / 20
                color: Theme.onSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.title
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
            Layout.margins: 20
            text: dialog.text
            color: Theme.onBackground
            font.weight: 500
            font.pixelSize: dialog.screenHeight / 30
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { Layout.fillHeight: true }
        ThinButtonCapsule {
            objectName: "continueButton"
            Layout.fillWidth: true
            text: "Continue"
            color: Theme.onSecondary
            screenHeight: dialog.screenHeight
            radiusBottomLeft: 20
            radiusBottomRight: 20
            onClicked: if (typeof dialog.continueAction === "function") dialog.continueAction()
        }
    }
}
