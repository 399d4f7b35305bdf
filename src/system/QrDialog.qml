import QtQuick
import Tavra.System
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavra.Core

// The cloud QR dialog: the prompt, the code (200 x 200 with a 10 px margin) and "Done". A tap
// outside also closes it; `closeAction` runs once it has closed.
Popup {
    id: dialog
    objectName: "qrDialog"
    property string qrText
    property var closeAction: null

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 350
    height: 370
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    background: Rectangle { color: Theme.sheet; radius: 20 }
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    Component.onCompleted: open()
    onClosed: {
        if (typeof closeAction === "function")
            closeAction();
        destroy();
    }

    contentItem: Item {
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width
            spacing: 0
            Text {
                textFormat: Text.PlainText
                objectName: "qrPrompt"
                Layout.fillWidth: true
                Layout.margins: 15
                text: "Scan QR using the TavraConnect app"
                color: Theme.onSheet
                font.pixelSize: 20
                font.weight: 400
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            QrCodeItem {
                objectName: "qrCode"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 200
                Layout.preferredHeight: 200
                text: dialog.qrText
                margin: 10
            }
            Item { Layout.preferredHeight: 10 }
            Text {
                textFormat: Text.PlainText
                objectName: "qrDone"
                Layout.alignment: Qt.AlignHCenter
                text: "Done"
                color: Theme.onSheet
                font.pixelSize: 18
                font.weight: 700
                Accessible.role: Accessible.Button
                Accessible.name: text
                // A tap area of at least 44 px around the word, however small the font.
                MouseArea {
                    anchors.centerIn: parent
                    width: Math.max(parent.width + 20, 44)
                    height: Math.max(parent.height + 20, 44)
                    onClicked: dialog.close()
                }
            }
        }
    }
}
