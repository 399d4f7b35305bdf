pragma ComponentBehavior: Bound

import QtQuick
import Tavra.Controls
import Tavra.Network

// `_buildSavedWifiList`: one row per stored profile with a bin; a tap asks to forget it (never
// connects). While a forget confirmation is open no row reacts.
ListView {
    id: list
    property WifiWidget wifi
    clip: true
    // Keyed by stored profile: a profile that comes or goes under the user's finger moves the
    // other rows, and the tap lands on the row pressed.
    model: wifi ? wifi.savedModel : null
    delegate: ListItemData {
        required property string name
        required property int index
        readonly property string modelData: name
        objectName: "savedRow_" + modelData
        width: ListView.view.width
        rowHeight: 90
        fontWeight: 400
        title: modelData
        trailing: list.wifi.forgetting && list.wifi.forgettingSsid === modelData
            ? undefined : ({ first: null, second: "delete" })
        action: list.wifi.forgetting ? null : function () { list.wifi.tapSaved(index); }
    }
}
