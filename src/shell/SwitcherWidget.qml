import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core

// Shows the settings menu first, then whatever page the navigator hands it. It provides the
// navigator's page callback while it exists. A page change slides the new page in from 1.5 of
// its height below over 200 ms while the old one slides out the same way.
Item {
    id: switcher
    objectName: "switcherWidget"
    property real screenHeight: 800
    property var currentWidget: "settings"

    function show(page) {
        switcher.currentWidget = page;
        stack.replace(null, frame, { pageKey: page, screenHeight: switcher.screenHeight });
    }

    // A newer switcher may already own the callback when this one goes (the popup closed and
    // opened again quickly): the navigator clears it only for its owner.
    Component.onCompleted: WidgetNavigator.setPageCallback(function (page) { switcher.show(page); }, switcher)
    Component.onDestruction: WidgetNavigator.clearPageCallback(switcher)

    Component {
        id: frame
        SettingsWidget {}
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: frame
        Component.onCompleted: if (currentItem) currentItem.screenHeight = Qt.binding(() => switcher.screenHeight)

        replaceEnter: Transition {
            NumberAnimation { property: "y"; from: 1.5 * stack.height; to: 0; duration: 200; easing.type: Easing.Linear }
        }
        replaceExit: Transition {
            NumberAnimation { property: "y"; from: 0; to: 1.5 * stack.height; duration: 200; easing.type: Easing.Linear }
        }
    }
}
