import QtQuick
import Tavra.Controls
import Tavra.Core
import Tavra.Network

// `_buildAvailableWifiList`: one row per network, strongest first (rows keep their places while
// only strengths within a bar change), with one to four bars and a
// padlock when secured. The row being joined shows a spinner; while a join is under way no row
// reacts. The model is keyed by access point and changes in place, and it is held still while a
// finger is on the list or the list moves, so a tap reaches the network the user saw.
ListView {
    id: list
    property WifiWidget wifi
    clip: true
    model: wifi ? wifi.availableModel : null
    PointHandler { id: finger }
    // Pulled down past its top and let go: the user's refresh (a scan).
    onDragEnded: if (contentY < -80 && wifi) wifi.refresh()
    Binding {
        target: list.wifi
        when: list.wifi !== null && list.wifi !== undefined
        property: "listHeld"
        value: finger.active || list.moving
    }

    // A network that does not show its name is joined by name.
    footer: ListItemData {
        id: joinRow
        objectName: "joinByName"
        // The Wi-Fi state through the view (see the delegate).
        readonly property WifiWidget wifi: (ListView.view as AvailableWifiList)?.wifi ?? null
        width: ListView.view ? ListView.view.width : 0
        rowHeight: 90
        fontWeight: 400
        title: "Join another network"
        trailing: ({ first: null, second: "add" })
        action: joinRow.wifi && !joinRow.wifi.connecting ? function () { joinRow.wifi.joinByName(); } : null
    }

    delegate: Item {
        id: entry
        required property string name
        required property bool secured
        required property string icon
        required property bool saved
        required property int index
        // The Wi-Fi state through the view, not the list's id: Qt 6.4 loads no bound footer, so
        // this file's components stay unbound, and qmllint takes their outer ids for unqualified.
        readonly property WifiWidget wifi: (ListView.view as AvailableWifiList)?.wifi ?? null
        readonly property bool joining: entry.wifi !== null && entry.wifi.connecting
            && entry.wifi.connectingSsid === entry.name
        width: ListView.view.width
        implicitHeight: row.implicitHeight

        ListItemData {
            id: row
            objectName: "availableRow_" + entry.name
            width: parent.width
            rowHeight: 90
            fontWeight: 400
            title: entry.name
            // The device joins a saved network by itself, without a password.
            subtitle: entry.saved ? "Saved" : ""
            trailing: entry.joining ? undefined : ({ first: null, second: entry.icon })
            action: entry.wifi.connecting ? null : function () { entry.wifi.tapAvailable(entry.index); }
            Accessible.role: Accessible.Button
            Accessible.name: entry.name + (entry.secured ? ", secured" : ", open")
                + (entry.saved ? ", saved" : "")
        }
        MaterialIcon {
            objectName: "padlock"
            visible: entry.secured && !entry.joining
            // At the foot of the bars, inside the row's right margin; the bars stay centred in a
            // row that a long name has made taller (below the row's box lies its 10 px gap).
            x: parent.width - 20 - 12
            y: (row.height - 10) / 2 + 2
            name: "lock"
            size: 14
            color: Theme.onCard
        }
    }
}
