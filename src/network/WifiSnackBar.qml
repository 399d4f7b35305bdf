import QtQuick

// A short message at the bottom of the page for 4 seconds.
Item {
    id: snack
    anchors.fill: parent
    readonly property bool shown: panel.visible

    function show(message) {
        label.text = message;
        panel.visible = true;
        timer.restart();
    }

    Rectangle {
        id: panel
        objectName: "wifiSnackBar"
        visible: false
        anchors.bottom: parent.bottom
        width: parent.width
        height: label.implicitHeight + 28
        radius: 5
        color: "#FF323232"
        Text {
            id: label
            objectName: "wifiSnackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            wrapMode: Text.Wrap
            font.pixelSize: 18
            color: "white"
        }
    }
    Timer {
        id: timer
        interval: 4000
        onTriggered: panel.visible = false
    }
}
