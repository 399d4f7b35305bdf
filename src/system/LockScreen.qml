pragma ComponentBehavior: Bound

import QtQuick
import Tavra.System
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavra.Controls
import Tavra.Core

// The passcode screen over the settings: title, one circle per digit, its own keypad. The
// page beneath stays faintly visible through the 80 % black background.
Popup {
    id: lock
    objectName: "lockScreen"
    readonly property alias entry: entry
    signal passcodeEntered(string text)
    signal passcodeCancelled()
    signal closedAfterValid()

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 1280
    height: parent ? parent.height : 800
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: Rectangle { color: Theme.lockScrim }
    T.Overlay.modal: Item {}
    Component.onCompleted: open()
    // The keypad's drawn sizes do not fit a 480-pixel-high panel with the desk's spacing; the
    // gaps shrink there, the keys keep their size.
    readonly property bool compact: height < 560

    PasscodeEntry {
        id: entry
        digits: 6
        onEntered: text => lock.passcodeEntered(text)
        onCancelled: lock.passcodeCancelled()
        onAccepted: lock.close()
        onQrRequested: lock.closedAfterValid()
    }
    onClosed: entry.screenClosed()

    component Key: Rectangle {
        id: key
        property string label
        signal tapped()
        width: 80
        height: 80
        radius: 40
        color: mouse.pressed ? Theme.keyPressed : Theme.sheet
        border.color: Theme.keyBorder
        border.width: 1
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: parent.label
            color: Theme.onSheet
            font.pixelSize: 30
            font.weight: 500
        }
        Accessible.role: Accessible.Button
        Accessible.name: label
        // A digit typed twice in quick succession ("11") is a double click, whose second press
        // sends no clicked(): both are digits.
        MouseArea {
            id: mouse
            anchors.fill: parent
            onClicked: key.tapped()
            onDoubleClicked: key.tapped()
        }
    }

    // The content is the popup's child rather than its `contentItem`, which Qt Quick Controls
    // defers: the ids inside would build it at once all the same.
    Item {
        anchors.fill: parent
        ColumnLayout {
            anchors.centerIn: parent
            spacing: lock.compact ? 12 : 30

            Text {
                textFormat: Text.PlainText
                objectName: "lockTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Enter App Passcode"
                color: Theme.onBackground
                font.pixelSize: 28
            }

            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: circles.implicitWidth
                implicitHeight: circles.implicitHeight
                Row {
                    id: circles
                    objectName: "entryCircles"
                    spacing: 16
                    property real shake // 0 at rest; the animation alone sets it
                    x: shake
                    Repeater {
                        model: entry.digits
                        Rectangle {
                            required property int index
                            objectName: "entryCircle" + index
                            width: 20
                            height: 20
                            radius: 10
                            border.color: Theme.onBackground
                            border.width: 1
                            color: index < entry.filled ? Theme.onBackground : "transparent"
                        }
                    }
                    SequentialAnimation on shake {
                        running: entry.shaking
                        loops: 1
                        NumberAnimation { to: -16; duration: 50 }
                        NumberAnimation { to: 16; duration: 100 }
                        NumberAnimation { to: -12; duration: 100 }
                        NumberAnimation { to: 12; duration: 100 }
                        NumberAnimation { to: -6; duration: 75 }
                        NumberAnimation { to: 0; duration: 75 }
                    }
                }
            }

            Text {
                objectName: "lockWait"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                // One line on a 480-pixel panel: two would push the title off the screen.
                Layout.maximumWidth: lock.compact ? 440 : 320
                visible: entry.waitSeconds > 0
                text: "Too many wrong entries. Try again in " + entry.waitSeconds + " s"
                color: Theme.onBackground
                font.pixelSize: lock.compact ? 16 : 20
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            Grid {
                objectName: "keypad"
                Layout.alignment: Qt.AlignHCenter
                columns: 3
                spacing: lock.compact ? 10 : 20
                Repeater {
                    model: [1, 2, 3, 4, 5, 6, 7, 8, 9]
                    Key {
                        required property int modelData
                        objectName: "key" + modelData
                        label: String(modelData)
                        onTapped: entry.press(modelData)
                    }
                }
                Item {
                    width: 80
                    height: 80
                    Text {
                        textFormat: Text.PlainText
                        objectName: "keyCancel"
                        anchors.centerIn: parent
                        text: "cancel"
                        color: Theme.onBackground
                        font.pixelSize: 20
                        Accessible.role: Accessible.Button
                        Accessible.name: "cancel"
                        MouseArea { anchors.fill: parent; anchors.margins: -20; onClicked: entry.cancel() }
                    }
                }
                Key {
                    objectName: "key0"
                    label: "0"
                    onTapped: entry.press(0)
                }
                Item {
                    objectName: "keyBackspace"
                    width: 80
                    height: 80
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "backspace"
                        color: Theme.onBackground
                        size: 30
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Delete last digit"
                    MouseArea { anchors.fill: parent; onClicked: entry.backspace() }
                }
            }
        }
    }
}
