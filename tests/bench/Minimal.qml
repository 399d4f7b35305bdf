import QtQuick

Rectangle {
    color: "#2f2f2f"
    Text { anchors.centerIn: parent; text: "12:00"; color: "white"; font.pixelSize: 100 }
}
