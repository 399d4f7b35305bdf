import QtQuick
import Tavra.System
import Tavra.Controls

// The power page: a thin view over PowerWidget, two list buttons. Its messages go to the
// shell-wide snack bar (RootSnackBar), which outlives the settings popup.
Item {
    id: page
    objectName: "powerPage"
    readonly property alias widget: widget

    PowerWidget { id: widget }

    ListView {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        clip: true
        model: widget.rows
        delegate: ListItemButton {
            required property var modelData
            required property int index
            objectName: "powerRow_" + modelData.second
            width: ListView.view.width
            icon: modelData.first
            // The shutdown row's power symbol is the outlined one.
            outlined: index === 1
            label: modelData.second
            action: function () { widget.tap(index); }
        }
    }
}
