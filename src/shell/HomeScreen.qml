pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tavra.Core
import Tavra.Controls
import Tavra.Devices
import Tavra.Shell

// The home screen: clock and date, status bar, settings button, watch panel and the five main
// buttons. All state lives in HomeScreenState; this view lays it out and forwards taps.
Rectangle {
    id: home
    objectName: "homeScreen"
    readonly property real w: width
    readonly property real h: height
    property alias state: homeState

    color: Theme.background

    HomeScreenState {
        id: homeState
        weighIn: weighInFlow
        onShowRunningDialog: {
            const d = Dialogs.showBetterAlertDialog(home, "Watch Monitoring \nRunning",
                "Your 48 hour watch monitoring is running. Please ensure your watch is on your wrist while this countdown is active.",
                function () { d.close(); }, null, "watch");
        }
        onShowStartDialog: {
            const d = Dialogs.wtachDialog(home, function () { d.close(); }, function () {
                d.close();
                homeState.startProtocol();
            });
        }
        onProtocolCompleted: {
            const d = Dialogs.showBetterAlertDialog(home, "Watch Monitoring \nComplete",
                "Congratulations! you have successfully completed the 48 hour health monitoring. You can now remove your watch.",
                function () { d.close(); }, null, "watch");
        }
    }

    // The weigh-in: its prompt, the next due time and the button's return (the state moves the
    // Weigh In button with it).
    WeighIn {
        id: weighInFlow
        context: home
    }

    // The biosensor read, after the schedule and protocol reloads of the state's creation.
    WatchInfo {
        id: watchInfo
        Component.onCompleted: start()
    }

    // Pulse of the active controls: 1 s up, 1 s down. Runs only while something pulses. It steps
    // 25 times a second, about 4 % of the fade at a time: a slow fade looks as smooth as one drawn
    // at the panel's 60 frames a second, and a board without a GPU repaints less than half as
    // often.
    property real pulse: 1
    Timer {
        id: pulseClock
        property double startedAt: 0
        interval: 40
        repeat: true
        running: homeState.pulsing && home.visible
        onRunningChanged: {
            startedAt = Date.now()
            home.pulse = running ? 0 : 1
        }
        // From the clock, not a count of ticks: a late tick on a busy board keeps the 2-s rhythm.
        onTriggered: {
            const phase = ((Date.now() - startedAt) % 2000) / 1000
            home.pulse = phase <= 1 ? phase : 2 - phase
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: home.h / 25
        spacing: 0.03 * home.h

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: home.h / 4
            Layout.maximumHeight: home.h / 4
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                width: home.w / 200
                height: home.h / 10
                radius: 5
                color: Theme.onBackground
            }
            Item { width: 10 }
            ColumnLayout {
                Layout.fillHeight: true
                spacing: 0
                Item { Layout.fillHeight: true }
                Row {
                    Text {
                        objectName: "timeText"
                        text: homeState.timeText
                        font.family: Fonts.azeretMono
                        font.weight: 500
                        font.pixelSize: home.h / 7
                        color: Theme.onBackground
                    }
                    Item {
                        width: meridiem.implicitWidth
                        height: home.h / 7
                        Text {
                            id: meridiem
                            objectName: "meridiemText"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            text: homeState.meridiemText
                            font.family: Fonts.rubik
                            font.weight: 500
                            font.pixelSize: home.h / 17
                            color: Theme.muted
                        }
                    }
                }
                Item { Layout.fillHeight: true }
                Text {
                    objectName: "weekdayText"
                    text: homeState.weekdayText
                    font.family: Fonts.azeretMono
                    font.weight: 400
                    font.pixelSize: home.h / 28
                    color: Theme.onBackground
                }
                Item { Layout.fillHeight: true }
                Text {
                    objectName: "dateText"
                    text: homeState.dateText
                    font.family: Fonts.azeretMono
                    font.weight: 300
                    font.pixelSize: home.h / 30
                    color: Theme.onBackground
                }
                Item { Layout.fillHeight: true }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 40
                Row {
                    Layout.alignment: Qt.AlignRight
                    spacing: 10
                    Item {
                        id: statusBarSlot
                        objectName: "statusBarSlot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: statusBar.implicitWidth
                        height: statusBar.implicitHeight
                        StatusBar {
                            id: statusBar
                        }
                        Connections {
                            target: statusBar.widget
                            function onWeighInEnded(weightTaken) { weighInFlow.readingEnded(weightTaken) }
                        }
                    }
                    IconButton {
                        objectName: "settingsButton"
                        side: home.h / 15
                        screenHeight: home.h
                        onClicked: {
                            settingsPopup.active = true;
                            (settingsPopup.item as SettingsPopup).openDeferred();
                        }
                    }
                }
                WatchPanel {
                    objectName: "watchPanel"
                    Layout.alignment: Qt.AlignRight
                    homeState: home.state
                    screenWidth: home.w
                    screenHeight: home.h
                    pulse: homeState.protocolStartable ? home.pulse : 1
                    onTapped: homeState.protocolOnTap()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Grid {
                id: grid
                columns: 5
                rowSpacing: home.h / 40
                columnSpacing: home.h / 20
                readonly property real cell: (parent.width - 4 * columnSpacing) / 5

                // Five stable delegates: a flag change updates a row, never rebuilds the buttons.
                Repeater {
                    model: homeState.mainButtonList
                    MainMenuButton {
                        required property int index
                        required property bool isActive
                        required property color buttonColor
                        required property string icon
                        required property bool outlined
                        required property string title
                        objectName: "mainButton_" + title.replace(" ", "")
                        width: grid.cell
                        height: grid.cell
                        active: isActive
                        activeColor: buttonColor
                        iconName: icon
                        iconOutlined: outlined
                        label: title
                        fontSize: home.w / 65
                        baseSize: home.w / 3.8
                        // Inactive buttons do not follow the pulse at all (no binding run per frame).
                        pulse: isActive ? home.pulse : 1
                        onTapped: homeState.tapMainButton(index)
                    }
                }
            }

            // Stays while the latest save of the schedule failed (a full or read-only disk):
            // what the device goes on showing would be gone after a restart. Made only then: its
            // texts and icon would load three fonts of their own before the first frame.
            Repeater {
                model: homeState.saveFailed ? 1 : 0
            Rectangle {
                objectName: "saveFailedNotice"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: noticeRow.implicitHeight + 2 * noticeRow.anchors.margins
                radius: 12
                color: Theme.attentionFill
                border.color: Theme.attention
                border.width: 2
                Accessible.role: Accessible.AlertMessage
                Accessible.name: noticeTitle.text + ". " + noticeText.text

                Row {
                    id: noticeRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: Math.max(10, home.h / 50)
                    spacing: anchors.margins
                    MaterialIcon {
                        id: noticeIcon
                        anchors.verticalCenter: parent.verticalCenter
                        name: "warning"
                        size: home.h / 14
                        color: Theme.attention
                    }
                    Column {
                        width: noticeRow.width - noticeIcon.width - noticeRow.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            id: noticeTitle
                            objectName: "saveFailedTitle"
                            width: parent.width
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: "Your schedule could not be saved"
                            color: Theme.attention
                            font.weight: 700
                            font.pixelSize: Math.max(16, home.h / 32)
                        }
                        Text {
                            id: noticeText
                            objectName: "saveFailedText"
                            width: parent.width
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: "The device could not store your latest results and due dates. Please tell your care team."
                            color: Theme.onBackground
                            font.weight: 500
                            font.pixelSize: Math.max(14, home.h / 40)
                        }
                    }
                }
            }
            }
        }
    }

    // Made on the first tap of the settings button: the first frame does not show it. Loaded by
    // its file name, not as an inline component: a component names its type, and the engine
    // would load that type and everything it uses (every settings page, Qt's on-screen keyboard)
    // before the first frame.
    Loader {
        id: settingsPopup
        active: false
        source: "SettingsPopup.qml"
        onLoaded: {
            // The pages' rows and texts have fixed sizes that need 384 px: a small panel gets a
            // wider popup than 0.3 of its width.
            item.popupWidth = Qt.binding(() => Math.min(home.w, Math.max(home.w * 0.3, 384)));
            item.popupHeight = Qt.binding(() => home.h);
        }
    }
}
