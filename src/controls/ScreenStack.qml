import QtQuick
import QtQuick.Controls.Basic

// The full pages pushed over the home screen by navigateToNextScreen; empty, it takes no taps.
StackView {
    objectName: "screenStack"
    anchors.fill: parent
    visible: depth > 0
}
