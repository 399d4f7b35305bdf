import QtQuick
import QtQuick.Layouts
import Tavra.Controls
import Tavra.Network
import Tavra.Core

// The Wi-Fi page: "Wireless unavailable!", the paired panel, or the two tabs, cross-faded over
// 200 ms. All state lives in WifiWidget; this view lays it out and forwards taps.
Item {
    id: page
    objectName: "wifiPage"
    readonly property alias wifi: wifi

    WifiWidget {
        id: wifi
        onSnackBar: text => snack.show(text)
        onForgetConfirmationRequested: (title, text) => {
            let dialog = null;
            dialog = Dialogs.showAlertDialog(page, title, text, [{
                text: "Forget",
                action: function () {
                    wifi.confirmForget();
                    if (dialog)
                        dialog.close();
                }
            }], function () { wifi.forgetClosed(); });
        }
    }

    component Fading: Item {
        property bool shown: false
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    Fading {
        anchors.fill: parent
        shown: !wifi.available
        Text {
            textFormat: Text.PlainText
            objectName: "wirelessUnavailable"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            y: 40
            text: "Wireless unavailable!"
            color: Theme.onBackground
            font.pixelSize: 24
        }
    }

    Fading {
        anchors.fill: parent
        anchors.margins: 10
        anchors.bottomMargin: 10 + snack.coveredHeight
        shown: wifi.available && wifi.paired
        PairedWifiPanel {
            objectName: "pairedPanel"
            anchors.fill: parent
            wifi: wifi
        }
    }

    Fading {
        objectName: "wifiTabs"
        anchors.fill: parent
        anchors.margins: 10
        anchors.bottomMargin: 10 + snack.coveredHeight
        shown: wifi.available && !wifi.paired

        WifiSegments {
            id: segments
            width: parent.width
            selected: wifi.selectedTab
            onChosen: index => wifi.selectedTab = index
        }
        Item {
            anchors.top: segments.bottom
            anchors.topMargin: 20
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            Fading {
                anchors.fill: parent
                shown: wifi.selectedTab === 0 && wifi.availableModel.count > 0
                AvailableWifiList { objectName: "availableList"; anchors.fill: parent; wifi: wifi }
            }
            Fading {
                anchors.fill: parent
                shown: wifi.selectedTab === 0 && wifi.availableModel.count === 0 && !wifi.radioOff
                LoadingItems { objectName: "availableLoading"; anchors.fill: parent }
            }
            Fading {
                anchors.fill: parent
                shown: wifi.selectedTab === 0 && wifi.availableModel.count === 0 && wifi.radioOff
                Column {
                    width: parent.width
                    y: 20
                    spacing: 24
                    Text {
                        textFormat: Text.PlainText
                        objectName: "wifiOff"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: wifi.radioOffText
                        color: Theme.onBackground
                        font.pixelSize: 22
                    }
                    // Not a dead end: the radio is switched on here, unless a switch keeps it off.
                    Item {
                        width: parent.width
                        height: 60
                        visible: !wifi.radioBlocked
                        SimpleButton {
                            objectName: "turnOnWifi"
                            anchors.centerIn: parent
                            height: 60
                            visible: !wifi.turningOn
                            text: "Turn on Wi-Fi"
                            onClicked: wifi.turnOn()
                        }
                        SizedLoader {
                            objectName: "turningOnSpinner"
                            anchors.centerIn: parent
                            visible: wifi.turningOn
                            firstSize: 28
                            secondSize: 28
                        }
                    }
                }
            }
            Fading {
                anchors.fill: parent
                shown: wifi.selectedTab === 1 && wifi.savedNetworks.length > 0
                SavedWifiList { objectName: "savedList"; anchors.fill: parent; wifi: wifi }
            }
            Fading {
                anchors.fill: parent
                shown: wifi.selectedTab === 1 && wifi.savedNetworks.length === 0
                Text {
                    textFormat: Text.PlainText
                    objectName: "noSavedNetworks"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    y: 20
                    text: "No saved networks"
                    color: Theme.onBackground
                    font.pixelSize: 22
                }
            }
        }
    }

    // The sheet's state is bound from out here: Qt 6.4 cannot make a Loader's inline component
    // bound, and an unbound one would reach `wifi` unqualified.
    Loader {
        id: sheetLoader
        active: wifi.passwordSheet !== null
        sourceComponent: WifiPassBottomSheet {}
    }
    Binding {
        target: sheetLoader.item
        when: sheetLoader.item !== null
        property: "sheet"
        value: wifi.passwordSheet
    }

    SnackBarView { id: snack }
}
