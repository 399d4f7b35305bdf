import QtQuick

// A Material Design icon drawn by its ligature name ("watch", "monitor_weight").
Text {
    property string name
    property real size: 24
    property bool outlined: false

    text: name
    textFormat: Text.PlainText
    font.family: outlined ? Fonts.iconsOutlined : Fonts.icons
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
