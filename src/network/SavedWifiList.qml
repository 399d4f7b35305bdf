import QtQuick
import Tavra.Controls

// `_buildSavedWifiList`: one row per stored profile with a bin; a tap asks to forget it (never
// connects). While a forget confirmation is open no row reacts.
ListView {
    id: list
    property var wifi
    clip: true
    model: wifi ? wifi.savedNetworks : []
    delegate: ListItemData {
        required property string modelData
        required property int index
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
