import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavra.Controls

// `_buildPairedWifi`: the connected network's card, its status rows and the Disconnect button.
Item {
    id: panel
    property var wifi

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            Rectangle {
                objectName: "pairedCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 150
                height: 80
                radius: 8
                color: "#FFEAEAEA"
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 12
                    MaterialIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "wifi"
                        size: 28
                        color: "#FF626262"
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "pairedSsid"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: panel.wifi ? panel.wifi.pairedSsid : ""
                        color: "#FF626262"
                        font.pixelSize: 22
                        elide: Text.ElideRight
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
                        color: "white"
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
