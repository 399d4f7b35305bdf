import QtQuick
import QtQuick.Shapes

// A rectangle whose four corners take their own radii (Rectangle has one radius for all).
Shape {
    id: shape
    property color color: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real topLeftRadius: 0
    property real topRightRadius: 0
    property real bottomLeftRadius: 0
    property real bottomRightRadius: 0

    readonly property real _i: borderWidth / 2

    ShapePath {
        fillColor: shape.color
        strokeColor: shape.borderWidth > 0 ? shape.borderColor : "transparent"
        strokeWidth: shape.borderWidth
        startX: shape._i + shape.topLeftRadius
        startY: shape._i
        PathLine { x: shape.width - shape._i - shape.topRightRadius; y: shape._i }
        PathArc {
            x: shape.width - shape._i; y: shape._i + shape.topRightRadius
            radiusX: shape.topRightRadius; radiusY: shape.topRightRadius
        }
        PathLine { x: shape.width - shape._i; y: shape.height - shape._i - shape.bottomRightRadius }
        PathArc {
            x: shape.width - shape._i - shape.bottomRightRadius; y: shape.height - shape._i
            radiusX: shape.bottomRightRadius; radiusY: shape.bottomRightRadius
        }
        PathLine { x: shape._i + shape.bottomLeftRadius; y: shape.height - shape._i }
        PathArc {
            x: shape._i; y: shape.height - shape._i - shape.bottomLeftRadius
            radiusX: shape.bottomLeftRadius; radiusY: shape.bottomLeftRadius
        }
        PathLine { x: shape._i; y: shape._i + shape.topLeftRadius }
        PathArc {
            x: shape._i + shape.topLeftRadius; y: shape._i
            radiusX: shape.topLeftRadius; radiusY: shape.topLeftRadius
        }
    }
}
