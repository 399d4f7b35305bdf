import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core
import Tavra.Devices

Rectangle {
    id: homeScreen
    objectName: "homeScreen"
    color: Theme.background

    // The status bar's place in the header; the real home screen lays out the rest.
    Item {
        objectName: "statusBarSlot"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: homeScreen.height / 25
        width: statusBar.implicitWidth
        height: statusBar.implicitHeight
        StatusBar { id: statusBar }
    }

    WeighIn {
        id: weighIn
        context: homeScreen
    }

    // Stand-in for the home screen's "Weigh In" main button.
    Button {
        objectName: "weighInButton"
        anchors.centerIn: parent
        text: "Weigh In"
        onClicked: weighIn.startWeigh()
    }
}
