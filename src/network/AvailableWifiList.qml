import QtQuick
import Tavra.Controls

// `_buildAvailableWifiList`: one row per network, strongest first. The row being joined shows a
// spinner; while a join is under way no row reacts.
ListView {
    id: list
    property var wifi
    clip: true
    spacing: 0
    model: wifi ? wifi.availableNetworks : []
    delegate: ListItemData {
        required property var modelData
        required property int index
        objectName: "availableRow_" + modelData.name
        width: ListView.view.width
        rowHeight: 90
        fontWeight: 400
        title: modelData.name
        trailing: list.wifi.connecting && list.wifi.connectingSsid === modelData.name
            ? undefined : ({ first: null, second: modelData.icon })
        action: list.wifi.connecting ? null : function () { list.wifi.tapAvailable(index); }
    }
}
