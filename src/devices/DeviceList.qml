import QtQuick
import Tavra.Controls
import Tavra.Devices
import Tavra.Core

// `_availableDeviceList`: one row per device found; a tap pairs it. The header and the rows reach
// the page's state through the view (`ListView.view as DeviceList`), not through an outer id: Qt
// 6.4 loads no bound header, so this file's components stay unbound, and qmllint takes an unbound
// component's outer ids for unqualified.
ListView {
    id: list
    required property DevicesWidget widget
    clip: true
    model: widget.devices
    // Rows keep their order while a finger is on a row or the list moves: the slide-off
    // rule below judges the release against the pressed row, which must not have moved.
    // (The rows' MouseAreas take the press, so a handler on the list would not see it.)
    property int pressedRows: 0
    Binding {
        target: list.widget
        property: "listHeld"
        value: list.pressedRows > 0 || list.moving
    }
    // The device being paired has left the list (it stopped advertising once
    // connected): the spinner shows here, so the page does not look idle while its
    // rows ignore taps.
    header: ListItemData {
        id: pairingRow
        readonly property DevicesWidget widget: (ListView.view as DeviceList)?.widget ?? null
        objectName: "pairingUnlistedRow"
        width: ListView.view.width
        visible: pairingRow.widget !== null && pairingRow.widget.pairingUnlisted
        height: visible ? implicitHeight : 0
        title: "Pairing"
        subtitle: pairingRow.widget ? pairingRow.widget.connectingAddress : ""
        trailing: undefined
    }
    delegate: Item {
        id: deviceRow
        required property string name
        required property string address
        required property bool connecting
        required property int index
        readonly property DeviceList list: ListView.view as DeviceList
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
            trailing: deviceRow.connecting || !deviceRow.list ? undefined
                                           : { "first": "", "second": deviceRow.list.widget.deviceIcon }
        }
        MouseArea {
            objectName: "deviceRowTap"
            anchors.fill: parent
            // While one is pairing no row reacts to taps.
            enabled: deviceRow.list !== null && !deviceRow.list.widget.connecting
            Accessible.role: Accessible.Button
            Accessible.name: "Pair " + deviceRow.name
            onPressed: deviceRow.pressedAddress = deviceRow.address
            onPressedChanged: if (deviceRow.list) deviceRow.list.pressedRows = Math.max(0, deviceRow.list.pressedRows + (pressed ? 1 : -1))
            Component.onDestruction: if (pressed && deviceRow.list) deviceRow.list.pressedRows = Math.max(0, deviceRow.list.pressedRows - 1)
            onCanceled: deviceRow.pressedAddress = ""
            // A finger that slides off the row before it lifts changes its mind.
            onReleased: mouse => {
                const pressed = deviceRow.pressedAddress;
                deviceRow.pressedAddress = "";
                const inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < width
                    && mouse.y < height;
                if (pressed !== "" && inside && deviceRow.list)
                    deviceRow.list.widget.connectAddress(pressed);
            }
        }
    }
}
