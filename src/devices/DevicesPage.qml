import QtQuick
import QtQuick.Layouts
import Tavra.Controls
import Tavra.Devices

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
        LoadingItems { anchors.fill: parent }
    }

    FadingView {
        current: widget.view === DevicesWidget.List
        ListView {
            id: list
            objectName: "_availableDeviceList"
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            topMargin: 10
            clip: true
            model: widget.availableDevices
            delegate: ListItemData {
                required property var modelData
                required property int index
                objectName: "deviceRow" + index
                width: ListView.view.width
                title: modelData.first
                subtitle: modelData.second
                // The row being paired shows a spinner (no trailing value); while one is
                // pairing no row reacts to taps.
                trailing: widget.connectingIndex === index ? undefined
                                                           : { "first": "", "second": widget.deviceIcon }
                action: widget.connectingIndex < 0 ? function () { widget.connect(index); } : null
            }
        }
    }

    FadingView {
        objectName: "_pairedDevice"
        current: widget.view === DevicesWidget.Paired

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 0

            Rectangle {
                objectName: "pairedCard"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 150
                Layout.preferredHeight: 80
                color: "#FFEAEAEA"
                RowLayout {
                    anchors.fill: parent
                    Item { Layout.fillWidth: true }
                    MaterialIcon { name: widget.deviceIcon; size: 28; color: "#FF626262" }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "pairedTitle"
                        text: widget.pairedTitle
                        color: "#FF626262"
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
                action: function () { widget.disconnect(); }
            }
        }
    }

    SnackBarView { id: snack }
}
