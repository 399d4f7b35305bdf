import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core
import Tavra.Devices

// The measuring dialog's view; everything it shows comes from its MeasuringWeightDialog.
Popup {
    id: popup
    objectName: "measuringDialogPopup"
    required property MeasuringWeightDialog dialog
    readonly property real h: dialog.screenHeight
    readonly property real w: dialog.screenWidth

    anchors.centerIn: parent
    z: 100
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 24
    width: Math.min(parent ? parent.width - 80 : 600, Math.max(content.implicitWidth, w / 5) + 2 * padding)
    height: Math.min(parent ? parent.height - 48 : 600, content.implicitHeight + 2 * padding)
    background: Rectangle {
        color: Theme.surface
        radius: 28
    }
    onClosed: dialog.popupClosed()

    // The content is the popup's child rather than its `contentItem`, which Qt Quick Controls
    // defers: the ids inside would build it at once all the same.
    Flickable {
        anchors.fill: parent
        // The popup itself is not an item; its content carries the name that taps and the
        // tour look for.
        objectName: "measuringDialog"
        contentWidth: width
        contentHeight: content.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: parent.width

            Text {
                objectName: "measuringWhoops"
                visible: !popup.dialog.hasData
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Whoops"
                color: Theme.onBackground
                font.pixelSize: popup.h / 30
            }

            Column {
                objectName: "measuringContent"
                visible: popup.dialog.hasData
                anchors.horizontalCenter: parent.horizontalCenter

                Item { width: 1; height: popup.h / 55 }
                Rectangle {
                    objectName: "measuringHeadingBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: popup.w / 5
                    height: popup.h / 15
                    radius: 5
                    color: popup.dialog.modeColor
                    Text {
                        objectName: "measuringHeading"
                        anchors.centerIn: parent
                        // "Reading Complete" is wider than the box on some screens: shrink to fit.
                        width: parent.width - 8
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        text: popup.dialog.heading
                        color: Theme.onBackground
                        font.weight: 700
                        font.pixelSize: popup.h / 30
                    }
                }
                Item { width: 1; height: popup.h / 60 }
                Text {
                    objectName: "measuringText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: popup.dialog.text
                    color: Theme.onBackground
                    font.weight: 600
                    font.pixelSize: popup.h / 50
                }
                Item { width: 1; height: popup.h / 48 }
                Image {
                    objectName: "invalidContactImage"
                    visible: popup.dialog.mode === 1 // InvalidContact
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: visible ? popup.dialog.invalidContactImage : ""
                    height: popup.h / 5
                    fillMode: Image.PreserveAspectFit
                    onStatusChanged: if (status === Image.Error) Diagnostics.print("cannot load " + source)
                }
                // The weight, while measuring and when complete.
                Column {
                    visible: popup.dialog.mode === 0 || popup.dialog.mode === 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 50
                    Text {
                        objectName: "measuringWeight"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: popup.dialog.weightText
                        color: Theme.muted
                        font.weight: 600
                        font.pixelSize: popup.h / 10
                        lineHeight: 1.0
                    }
                    Text {
                        objectName: "measuringUnit"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: popup.dialog.unitText
                        color: Theme.muted
                        font.weight: 700
                        font.pixelSize: popup.h / 30
                        lineHeight: 1.0
                    }
                }
                Item { width: 1; height: popup.h / 40 }
                LoadingDots {
                    objectName: "loadingDots"
                    anchors.horizontalCenter: parent.horizontalCenter
                    count: popup.dialog.progress
                    colour: popup.dialog.modeColor
                    screenHeight: popup.h
                }
                Item { width: 1; height: popup.h / 40 }
            }
        }
    }
}
