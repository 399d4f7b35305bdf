import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavra.Controls
import Tavra.Core
import Tavra.Network

// `_buildPairedWifi`: the connected network's card, its status rows and the Disconnect button.
Item {
    id: panel
    property WifiWidget wifi

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: card.height
            Rectangle {
                id: card
                objectName: "pairedCard"
                anchors.horizontalCenter: parent.horizontalCenter
                // A long name widens the card, clear of the bin at the right, then wraps: it is
                // shown whole ("Guest Wing 01" and "02" must not look the same). A word wider than
                // the card is drawn smaller to fit.
                readonly property real room: Math.max(150, parent.width - 2 * (48 + 8))
                readonly property real widestWord: Math.max(0, ...ssid.text.split(/\s+/).map(
                    word => ssidMetrics.advanceWidth(word)))
                width: Math.min(room, Math.max(150, ssidMetrics.advanceWidth(ssid.text) + 12 + 16))
                height: Math.max(80, column.implicitHeight + 16)
                radius: 8
                color: Theme.card
                FontMetrics {
                    id: ssidMetrics
                    font.pixelSize: 22
                }
                Column {
                    id: column
                    anchors.centerIn: parent
                    width: parent.width - 12
                    MaterialIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "wifi"
                        size: 28
                        color: Theme.onCard
                    }
                    Text {
                        id: ssid
                        textFormat: Text.PlainText
                        objectName: "pairedSsid"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.wifi ? panel.wifi.pairedSsid : ""
                        color: Theme.onCard
                        font.pixelSize: Math.max(12, Math.min(22,
                            Math.floor(22 * column.width / Math.max(1, card.widestWord))))
                        wrapMode: Text.WordWrap
                    }
                }
            }
            Item {
                anchors.right: parent.right
                anchors.top: parent.top
                width: 48
                height: 48
                ToolButton {
                    id: bin
                    objectName: "forgetNetworkButton"
                    anchors.fill: parent
                    visible: !(panel.wifi && panel.wifi.forgetting)
                    ToolTip.visible: hovered || pressed
                    ToolTip.text: "Forget Network"
                    Accessible.role: Accessible.Button
                    Accessible.name: "Forget Network"
                    contentItem: MaterialIcon {
                        name: "delete"
                        size: 28
                        color: Theme.onBackground
                    }
                    onClicked: panel.wifi.forgetPaired()
                }
                SizedLoader {
                    objectName: "forgetSpinner"
                    anchors.centerIn: parent
                    visible: !bin.visible
                    firstSize: 27
                    secondSize: 27
                }
            }
        }

        StatusList {
            objectName: "pairedStatus"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Scrolls only where the rows do not fit (a small panel).
            interactive: contentHeight > height
            rows: panel.wifi ? panel.wifi.pairedRows : []
        }

        ButtonWithLoading {
            objectName: "disconnectButton"
            Layout.fillWidth: true
            readonly property bool canPress: panel.wifi && !panel.wifi.disconnecting
                && !panel.wifi.connecting && !panel.wifi.forgetting
            busy: panel.wifi ? panel.wifi.disconnecting : false
            action: canPress ? function () { panel.wifi.disconnect(); } : null
        }
    }
}
