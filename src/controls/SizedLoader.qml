import QtQuick
import QtQuick.Shapes
import Tavra.Core

// An indeterminate circular spinner in a box of the two given sizes. It animates only while it
// is visible, so a hidden spinner costs no frames.
Item {
    id: loader
    property real firstSize: 28
    property real secondSize: 28
    property color color: Theme.primary
    property real strokeWidth: 4

    implicitWidth: firstSize
    implicitHeight: secondSize
    width: firstSize
    height: secondSize

    Shape {
        id: arc
        anchors.fill: parent
        layer.enabled: false
        ShapePath {
            fillColor: "transparent"
            strokeColor: loader.color
            strokeWidth: loader.strokeWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: loader.width / 2; centerY: loader.height / 2
                radiusX: (Math.min(loader.width, loader.height) - loader.strokeWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
            running: loader.visible && loader.opacity > 0
        }
    }
}
