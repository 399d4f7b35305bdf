import QtQuick
import QtQuick.Layouts
import Tavra.Core

// The frame of every settings page: the caption "Settings" (only above a page), the heading, and
// the page itself or, without one, the settings menu.
Item {
    id: frame
    // "settings" for the menu, else the page key pushed by the menu.
    property string pageKey: "settings"
    property real screenHeight: 800

    readonly property var pages: ({
        "settings": { heading: "Settings", source: "" },
        "biosensor": { heading: "Biosensor", source: "" },
        "scale": { heading: "Scale", source: "" },
        "wifi": { heading: "Wifi", source: "" },
        "power": { heading: "Power", source: "" },
        "about": { heading: "About", source: "" }
    })
    readonly property bool showCaption: pageKey !== "settings"
    readonly property string _heading: pages[pageKey] ? pages[pageKey].heading : pageKey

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
            sourceComponent: frame.pageKey === "settings" ? menu : null
            source: frame.pageKey !== "settings" && frame.pages[frame.pageKey] ? frame.pages[frame.pageKey].source : ""
        }
    }

    Component {
        id: menu
        SettingsMenu {}
    }
}
