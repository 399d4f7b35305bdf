pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.VirtualKeyboard
import QtQuick.VirtualKeyboard.Styles
import Tavra.Controls
import Tavra.Core
import Tavra.Network

// `wifiPassBottomSheet`: a modal sheet rising from the bottom of the screen with the password
// card above the on-screen keyboard, so the keyboard never covers the field. The typed text goes
// to the sheet's state on "Connect" and the field is emptied when the sheet closes: no password
// stays in the view. For a network that does not show its name ("Join another network") the card
// asks for its name and its security too, and the password only when it has one.
Popup {
    id: sheetPopup
    objectName: "wifiPassSheet"
    property WifiPassSheet sheet
    readonly property real screenHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 800
    readonly property bool byName: sheet ? sheet.byName : false

    parent: T.Overlay.overlay
    x: 0
    width: parent ? parent.width : 1280
    y: (parent ? parent.height : 800) - height
    // Never taller than the screen: the keyboard stays whole at the bottom edge, and on a small
    // panel the gap above it shrinks first.
    height: Math.min(column.implicitHeight, screenHeight)
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: Item {}
    T.Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheetPopup.parent ? sheetPopup.parent.height : 800; duration: 200; easing.type: Easing.OutCubic }
    }

    Component.onCompleted: open()
    onOpened: byName ? networkName.forceActiveFocus() : password.forceActiveFocus()
    onClosed: {
        password.text = "";
        networkName.text = "";
        // After this handler: the state then lets the sheet (and this view) go.
        const state = sheet;
        Qt.callLater(function () {
            if (state)
                state.sheetClosed();
        });
    }
    Connections {
        target: sheetPopup.sheet
        function onOpenChanged() {
            if (!sheetPopup.sheet.open)
                sheetPopup.close();
        }
    }

    // The content is the popup's child rather than its `contentItem`, which Qt Quick Controls
    // defers: the ids inside would build it at once all the same.
    Item {
        anchors.fill: parent
        implicitHeight: column.implicitHeight
        Column {
            id: column
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: Math.max(0, Math.min(30, sheetPopup.screenHeight - band.height - cardBox.height))

            Rectangle {
                id: cardBox
                objectName: "passwordCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 350
                height: card.implicitHeight + 2 * card.y
                radius: 16
                color: Theme.sheet
                // On a short panel a long name on two lines and the red line do not fit above the
                // keyboard with the usual spacing: the card closes up instead of losing its top
                // (the title and the close button) past the screen's edge.
                readonly property real roomy: 2 * 16 + title.implicitHeight
                    + (sheetPopup.byName ? networkName.implicitHeight + securityChoice.height + 10
                        : ssidText.implicitHeight)
                    + (incorrect.visible ? incorrect.implicitHeight + 10 : 0)
                    + (password.visible ? password.implicitHeight + 10 : 0) + 60 + 2 * 10
                readonly property bool tight: roomy > sheetPopup.screenHeight - band.height

                Column {
                    id: card
                    y: cardBox.tight ? 8 : 16
                    width: parent.width
                    spacing: cardBox.tight ? 4 : 10

                    Item {
                        width: parent.width
                        height: title.implicitHeight
                        Text {
                            textFormat: Text.PlainText
                            id: title
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: sheetPopup.byName ? "Join a network" : "Connecting to"
                            font.pixelSize: 24
                            font.weight: Font.DemiBold
                            color: Theme.onSheet
                        }
                        ToolButton {
                            objectName: "passwordSheetClose"
                            implicitWidth: 48
                            implicitHeight: 48
                            Accessible.role: Accessible.Button
                            Accessible.name: "Close"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            ToolTip.visible: hovered || pressed
                            ToolTip.text: "Close"
                            contentItem: MaterialIcon { name: "cancel"; size: 28; color: Theme.onCard }
                            onClicked: sheetPopup.close()
                        }
                    }
                    TextField {
                        id: networkName
                        objectName: "networkNameField"
                        visible: sheetPopup.byName
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Network name"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 300
                        placeholderText: "Network name"
                        font.pixelSize: 20
                        color: Theme.onSheet
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        background: Rectangle {
                            implicitHeight: 50
                            radius: 4
                            color: Theme.sheet
                            border.color: networkName.activeFocus ? Theme.onSecondary : Theme.fieldBorder
                            border.width: networkName.activeFocus ? 2 : 1
                        }
                    }
                    // Its security, as its owner set it up: open, WPA2 or WPA3 personal.
                    Row {
                        id: securityChoice
                        visible: sheetPopup.byName
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        height: visible ? 48 : 0
                        Repeater {
                            model: [{ label: "Open", name: "securityOpen" },
                                { label: "WPA2", name: "securityWpa2" },
                                { label: "WPA3", name: "securityWpa3" }]
                            delegate: Rectangle {
                                id: segment
                                required property var modelData
                                required property int index
                                readonly property bool chosen: sheetPopup.sheet !== null
                                    && sheetPopup.sheet.security === segment.index
                                objectName: segment.modelData.name
                                width: 94
                                height: 48
                                radius: 5
                                color: chosen ? Theme.onCard : Theme.card
                                border.color: Theme.cardBorder
                                border.width: 1
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: segment.modelData.label
                                Accessible.checked: segment.chosen
                                Accessible.onPressAction: sheetPopup.sheet.security = segment.index
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: segment.modelData.label
                                    color: segment.chosen ? Theme.onAccent : Theme.onCard
                                    font.pixelSize: 18
                                    font.weight: 600
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: sheetPopup.sheet.security = segment.index
                                }
                            }
                        }
                    }
                    Text {
                        id: ssidText
                        visible: !sheetPopup.byName
                        textFormat: Text.PlainText
                        objectName: "passwordSheetSsid"
                        // A name may take the 32 bytes 802.11 allows: it wraps, whole, between
                        // words (the user must see which network the password goes to).
                        x: 12
                        width: parent.width - 24
                        horizontalAlignment: Text.AlignHCenter
                        text: sheetPopup.sheet ? sheetPopup.sheet.ssid : ""
                        font.pixelSize: 22
                        color: Theme.onSheet
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        id: incorrect
                        textFormat: Text.PlainText
                        objectName: "incorrectPassword"
                        visible: sheetPopup.sheet ? sheetPopup.sheet.reEnterPassword : false
                        x: 12
                        width: parent.width - 24
                        // One line: shrinks a little rather than breaking the word "Re-enter".
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 12
                        horizontalAlignment: Text.AlignHCenter
                        text: "Incorrect password! Please Re-enter"
                        color: Theme.errorText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                    TextField {
                        id: password
                        objectName: "passwordField"
                        visible: !sheetPopup.byName || (sheetPopup.sheet && sheetPopup.sheet.security !== 0)
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Password"
                        Accessible.passwordEdit: true
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 300
                        placeholderText: "Password"
                        font.pixelSize: 20
                        color: Theme.onSheet
                        rightPadding: 48
                        echoMode: sheetPopup.sheet && !sheetPopup.sheet.passwordHidden ? TextInput.Normal : TextInput.Password
                        passwordCharacter: "\u2022"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        background: Rectangle {
                            implicitHeight: 50
                            radius: 4
                            color: Theme.sheet
                            border.color: password.activeFocus ? Theme.onSecondary : Theme.fieldBorder
                            border.width: password.activeFocus ? 2 : 1
                        }
                        ToolButton {
                            objectName: "passwordEye"
                            implicitWidth: 48
                            implicitHeight: 48
                            Accessible.role: Accessible.Button
                            Accessible.name: sheetPopup.sheet && !sheetPopup.sheet.passwordHidden ? "Hide password" : "Show password"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            focusPolicy: Qt.NoFocus
                            contentItem: MaterialIcon {
                                name: sheetPopup.sheet && !sheetPopup.sheet.passwordHidden ? "visibility" : "visibility_off"
                                size: 24
                                color: Theme.onCard
                            }
                            onClicked: sheetPopup.sheet.togglePasswordHidden()
                        }
                    }
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 120
                        height: 55 + 5
                        SimpleButton {
                            objectName: "passwordConnect"
                            Accessible.role: Accessible.Button
                            Accessible.name: "Connect"
                            y: 5
                            width: 120
                            height: 55
                            text: "Connect"
                            onClicked: sheetPopup.byName
                                ? sheetPopup.sheet.pressJoin(networkName.text, password.text)
                                : sheetPopup.sheet.pressConnect(password.text)
                        }
                    }
                }
            }

            Rectangle {
                id: band
                objectName: "keyboardBand"
                width: sheetPopup.width
                height: 0.45 * sheetPopup.screenHeight
                color: Theme.keyboardBand
                InputPanel {
                    id: keys
                    objectName: "wifiKeyboard"
                    // The keyboard's style is a Loader's item, a plain QObject to the linter.
                    readonly property KeyboardStyle keyStyle: keyboard.style as KeyboardStyle
                    readonly property real designRatio: keyStyle
                        ? keyStyle.keyboardDesignHeight / keyStyle.keyboardDesignWidth : 0.3125
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(band.width, band.height / designRatio)
                    visible: true
                }
            }
        }
    }
}
