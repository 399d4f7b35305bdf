import QtQuick
import Tavra.Core
import Tavra.Controls

// `_buildSettingsMenuList`: one button per entry. The last raises the start signal and leaves
// the popup as it is; the others push their page through the navigator.
ListView {
    id: menu
    objectName: "settingsMenu"
    topMargin: 40
    leftMargin: 10
    rightMargin: 10
    clip: true
    model: [
        { icon: "watch", label: "Biosensor", page: "biosensor" },
        { icon: "scale", label: "Scale", page: "scale" },
        { icon: "wifi", label: "Wifi", page: "wifi" },
        { icon: "power_settings_new", label: "Power", page: "power" },
        { icon: "info_outline", label: "About", page: "about" },
        { icon: "timer_10", label: "Activate Protocol", page: "" }
    ]
    delegate: ListItemButton {
        required property var modelData
        objectName: "menuEntry_" + modelData.label.replace(" ", "")
        width: ListView.view.width - 20
        icon: modelData.icon
        label: modelData.label
        action: function () {
            // The last entry opens no page.
            if (modelData.page === "")
                WidgetNavigator.raiseStartTest();
            else
                WidgetNavigator.pushRoute(modelData.page);
        }
    }
}
