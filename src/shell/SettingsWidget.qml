import QtQuick
import QtQuick.Layouts
import Tavra.Core
import Tavra.Devices
import Tavra.Network
import Tavra.System

// The frame of every settings page: the caption "Settings" (only above a page), the heading, and
// the page itself or, without one, the settings menu.
Item {
    id: frame
    // "settings" for the menu, else the page key pushed by the menu.
    property string pageKey: "settings"
    property real screenHeight: 800

    // Headings by page; the pages' own views are added here as they are built.
    readonly property var headings: ({
        "settings": "Settings",
        "biosensor": "Biosensor",
        "scale": "Scale",
        "wifi": "Wifi",
        "power": "Power",
        "about": "About"
    })
    readonly property bool showCaption: pageKey !== "settings"
    readonly property string _heading: headings[pageKey] || pageKey

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            objectName: "settingsCaption"
            Layout.leftMargin: 10
            Layout.topMargin: 30
            text: "Settings"
            opacity: frame.showCaption ? 0.7 : 0
            color: Theme.onBackground
            font.weight: Font.DemiBold
            font.pixelSize: 0.03 * frame.screenHeight
        }
        Text {
            objectName: "settingsHeading"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 30
            text: frame._heading
            color: Theme.onBackground
            font.weight: Font.DemiBold
            font.pixelSize: 0.07 * frame.screenHeight
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: frame.showCaption ? frame.pageFor(frame.pageKey) : menu
        }
    }

    // The page behind a menu entry.
    function pageFor(key) {
        if (key === "wifi")
            return wifiPage;
        return ({ "biosensor": biosensorPage, "scale": scalePage, "power": powerPage,
                  "about": aboutPage })[key] || null;
    }
    Component {
        id: wifiPage
        WifiPage {}
    }
    Component {
        id: biosensorPage
        DevicesPage { deviceType: DevicesWidget.Biosensor }
    }
    Component {
        id: scalePage
        DevicesPage { deviceType: DevicesWidget.Scale }
    }
    Component {
        id: powerPage
        PowerPage {}
    }
    Component {
        id: aboutPage
        AboutPage {}
    }

    Component {
        id: menu
        SettingsMenu {}
    }
}
