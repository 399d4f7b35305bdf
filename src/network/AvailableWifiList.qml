import QtQuick
import Tavra.Controls

// `_buildAvailableWifiList`: one row per network, strongest first, with one to four bars and a
// padlock when secured. The row being joined shows a spinner; while a join is under way no row
// reacts.
ListView {
    id: list
    property var wifi
    clip: true
    model: wifi ? wifi.availableNetworks : []
    delegate: Item {
        id: entry
        required property var modelData
        required property int index
        readonly property bool joining: list.wifi.connecting && list.wifi.connectingSsid === modelData.name
        width: ListView.view.width
        implicitHeight: row.implicitHeight

        ListItemData {
            id: row
            objectName: "availableRow_" + entry.modelData.name
            width: parent.width
            rowHeight: 90
            fontWeight: 400
            title: entry.modelData.name
            trailing: entry.joining ? undefined : ({ first: null, second: entry.modelData.icon })
            action: list.wifi.connecting ? null : function () { list.wifi.tapAvailable(entry.index); }
        }
        MaterialIcon {
            objectName: "padlock"
            visible: entry.modelData.secured && !entry.joining
            // At the foot of the bars, inside the row's right margin.
            x: parent.width - 20 - 12
            y: 90 / 2 + 2
            name: "lock"
            size: 14
            color: "#FF626262"
        }
    }
}
