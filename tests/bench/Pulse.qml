import QtQuick

// One rectangle the size of a home-screen main button, pulsing like an active one.
Rectangle {
    color: "#2f2f2f"
    Rectangle {
        x: 40; y: 330; width: 216; height: 216; radius: 20; color: "#33c600"
        SequentialAnimation on opacity {
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: 1; duration: 1000 }
            NumberAnimation { from: 1; to: 0; duration: 1000 }
        }
    }
}
