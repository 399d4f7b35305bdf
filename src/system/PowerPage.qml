import QtQuick
import Tavra.System
import Tavra.Controls

// The power page: a thin view over PowerWidget, two list buttons and the page's snack bar.
Item {
    id: page
    objectName: "powerPage"
    readonly property alias widget: widget

    PowerWidget {
        id: widget
        onSnackBar: text => snack.show(text)
    }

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

    SnackBarView { id: snack }
}
