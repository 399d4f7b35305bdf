import QtQuick
import Tavra.Core
import Tavra.Devices

// The home screen's status bar: Wi-Fi, biosensor and scale, each followed by a gap of 0.03 H.
Item {
    id: root
    objectName: "statusBar"
    // The screen as the user sees it: on a panel mounted a quarter turn, the window's other side.
    readonly property real screenHeight: Display.turned ? Window.width : Window.height
    readonly property real screenWidth: Display.turned ? Window.height : Window.width
    readonly property alias widget: bar

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    StatusBarWidget {
        id: bar
        context: root
        screenHeight: root.screenHeight
        screenWidth: root.screenWidth
    }

    Row {
        id: row
        readonly property real gap: 0.03 * root.screenHeight
        readonly property real diameter: root.screenHeight / 15

        StatusIndicator {
            objectName: "wifiIndicator"
            diameter: row.diameter
            statusState: bar.wifiState
            symbol: bar.wifiIcon
        }
        Item { width: row.gap; height: 1 }
        StatusIndicator {
            objectName: "biosensorIndicator"
            diameter: row.diameter
            statusState: bar.biosensorState
            symbol: "watch"
        }
        Item { width: row.gap; height: 1 }
        StatusIndicator {
            objectName: "scaleIndicator"
            diameter: row.diameter
            statusState: bar.scaleState
            symbol: "monitor_weight"
        }
        Item { width: row.gap; height: 1 }
    }
}
