import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavra.Core

// The standard alert: title, text and a row of action buttons. A tap outside closes it; the
// close action runs however it was closed. `actions` is a list of {text, action}.
Popup {
    id: dialog
    objectName: "alertDialog"
    property string title
    property string text
    property var actions: []
    property var closeAction: null
    property bool destroyOnClose: false

    anchors.centerIn: T.Overlay.overlay
    width: Math.min(560, (T.Overlay.overlay ? T.Overlay.overlay.width : 1280) * 0.6)
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    background: Rectangle {
        radius: 20
        color: Theme.surface
    }
    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }
    onClosed: {
        if (typeof closeAction === "function")
            closeAction();
        if (destroyOnClose)
            dialog.destroy();
    }

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            textFormat: Text.PlainText
            objectName: "dialogTitle"
            Layout.fillWidth: true
            text: dialog.title
            color: Theme.onBackground
            font.pixelSize: 24
            font.weight: 600
            wrapMode: Text.WordWrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "dialogText"
            Layout.fillWidth: true
            text: dialog.text
            color: Theme.onBackground
            font.pixelSize: 18
            wrapMode: Text.WordWrap
        }
        Row {
            Layout.alignment: Qt.AlignRight
            spacing: 12
            Repeater {
                model: dialog.actions
                SimpleButton {
                    required property var modelData
                    objectName: "alertAction_" + modelData.text
                    text: modelData.text
                    fontSize: 19
                    fontWeight: 400
                    onClicked: if (typeof modelData.action === "function") modelData.action()
                }
            }
        }
    }
}
