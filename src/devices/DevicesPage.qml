import QtQuick
import QtQuick.Layouts
import Tavra.Controls
import Tavra.Devices
import Tavra.Core

// The devices page of one device kind: a thin view over its DevicesWidget. One of three views
// shows (placeholder, `_availableDeviceList`, `_pairedDevice`), cross-fading over 200 ms.
Item {
    id: page
    objectName: "devicesPage"
    property int deviceType: DevicesWidget.Scale
    readonly property alias widget: widget

    DevicesWidget {
        id: widget
        deviceType: page.deviceType
        onSnackBar: text => snack.show(text)
    }

    component FadingView: Item {
        property bool current: false
        anchors.fill: parent
        opacity: current ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    FadingView {
        objectName: "devicesPlaceholder"
        current: widget.view === DevicesWidget.Placeholder
        anchors.bottomMargin: snack.coveredHeight
        LoadingItems { anchors.fill: parent }
    }

    FadingView {
        current: widget.view === DevicesWidget.List
        anchors.bottomMargin: snack.coveredHeight
        DeviceList {
            objectName: "_availableDeviceList"
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            topMargin: 10
            widget: page.widget
        }
    }

    FadingView {
        objectName: "_pairedDevice"
        current: widget.view === DevicesWidget.Paired
        anchors.bottomMargin: snack.coveredHeight

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 0

            Rectangle {
                objectName: "pairedCard"
                Layout.alignment: Qt.AlignHCenter
                // 150 wide, or as wide as the symbol and the title need.
                Layout.preferredWidth: Math.max(150, cardRow.implicitWidth + 20)
                Layout.preferredHeight: 80
                color: Theme.card
                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    Item { Layout.fillWidth: true }
                    MaterialIcon { name: widget.deviceIcon; size: 28; color: Theme.onCard }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "pairedTitle"
                        textFormat: Text.PlainText
                        text: widget.pairedTitle
                        color: Theme.onCard
                        font.pixelSize: 22
                        font.weight: 500
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            Item { Layout.preferredHeight: 30 }
            StatusList {
                objectName: "pairedStatusList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                rows: widget.pairedStatusRows
            }
            ButtonWithLoading {
                objectName: "disconnectButton"
                Layout.fillWidth: true
                busy: widget.unpairing
                action: function () { widget.disconnectDevice(); }
                Accessible.role: Accessible.Button
                Accessible.name: "Disconnect " + widget.pairedTitle
            }
        }
    }

    SnackBarView { id: snack }
}
