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
        ListView {
            id: list
            objectName: "_availableDeviceList"
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            topMargin: 10
            clip: true
            model: widget.devices
            // Rows keep their order while a finger is on a row or the list moves: the slide-off
            // rule below judges the release against the pressed row, which must not have moved.
            // (The rows' MouseAreas take the press, so a handler on the list would not see it.)
            property int pressedRows: 0
            Binding {
                target: widget
                property: "listHeld"
                value: list.pressedRows > 0 || list.moving
            }
            // The device being paired has left the list (it stopped advertising once
            // connected): the spinner shows here, so the page does not look idle while its
            // rows ignore taps.
            header: ListItemData {
                objectName: "pairingUnlistedRow"
                width: ListView.view.width
                visible: widget.pairingUnlisted
                height: visible ? implicitHeight : 0
                title: "Pairing"
                subtitle: widget.connectingAddress
                trailing: undefined
            }
            delegate: Item {
                id: deviceRow
                required property string name
                required property string address
                required property bool connecting
                required property int index
                objectName: "deviceRow" + index
                width: ListView.view.width
                implicitHeight: rowView.implicitHeight
                // The address under the finger when it went down: a record that moves the rows
                // before the finger lifts still pairs the device that was pressed.
                property string pressedAddress: ""

                ListItemData {
                    id: rowView
                    width: parent.width
                    title: deviceRow.name
                    subtitle: deviceRow.address
                    // The row being paired shows a spinner (no trailing value).
                    trailing: deviceRow.connecting ? undefined
                                                   : { "first": "", "second": widget.deviceIcon }
                }
                MouseArea {
                    objectName: "deviceRowTap"
                    anchors.fill: parent
                    // While one is pairing no row reacts to taps.
                    enabled: !widget.connecting
                    Accessible.role: Accessible.Button
                    Accessible.name: "Pair " + deviceRow.name
                    onPressed: deviceRow.pressedAddress = deviceRow.address
                    onPressedChanged: list.pressedRows = Math.max(0, list.pressedRows + (pressed ? 1 : -1))
                    Component.onDestruction: if (pressed) list.pressedRows = Math.max(0, list.pressedRows - 1)
                    onCanceled: deviceRow.pressedAddress = ""
                    // A finger that slides off the row before it lifts changes its mind.
                    onReleased: mouse => {
                        const pressed = deviceRow.pressedAddress;
                        deviceRow.pressedAddress = "";
                        const inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < width
                            && mouse.y < height;
                        if (pressed !== "" && inside)
                            widget.connectAddress(pressed);
                    }
                }
            }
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
