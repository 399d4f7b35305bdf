import QtQuick
import QtQuick.Layouts
import Tavra.Core

// One list row: icon and title (with an optional subtitle) at the left, the trailing value at the
// right. `trailing` is a pair {first: text, second: icon name}; with no trailing value at all the
// row shows a spinner (its operation is under way). Without an action the row ignores taps.
// Names and values come from devices and services, so the row never cuts them: a long one wraps
// and the row grows past `rowHeight`.
Item {
    id: row
    property var action: null
    property string title
    property var trailing: undefined
    property real fontSize: 25
    property int fontWeight: 600
    property real rowHeight: 120
    property string icon: ""
    property string subtitle: ""
    // The trailing icon's look (the about page's green check mark is larger and green).
    property color trailingIconColor: Theme.onCard
    property real trailingIconSize: 28

    readonly property bool hasTrailing: trailing !== undefined && trailing !== null
    readonly property string trailingText: hasTrailing && trailing.first !== undefined && trailing.first !== null ? String(trailing.first) : ""
    readonly property string trailingIcon: hasTrailing && trailing.second ? trailing.second : ""

    // The value goes below the label when one of its words is wider than its side of the row.
    readonly property real widestValueWord: Math.max(0, ...trailingText.split(/\s+/).map(
        word => valueMetrics.advanceWidth(word)))
    readonly property bool valueBelow: content.width > 0 && widestValueWord > content.width * 0.6
    FontMetrics {
        id: valueMetrics
        font.pixelSize: 20
        font.weight: 600
    }

    implicitHeight: box.height + 10
    implicitWidth: 400
    // A row with an action is a button; one without is a line of a list.
    Accessible.role: typeof row.action === "function" ? Accessible.Button : Accessible.ListItem
    Accessible.name: row.trailingText !== "" ? row.title + ", " + row.trailingText : row.title
    Accessible.description: row.subtitle
    Accessible.onPressAction: if (typeof row.action === "function") row.action()

    Rectangle {
        id: box
        width: parent.width
        height: Math.max(row.rowHeight, content.implicitHeight + 2 * content.anchors.margins)
        color: mouse.pressed ? Theme.cardPressed : Theme.card
        radius: 5
        border.color: Theme.cardBorder
        border.width: 1

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 20
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10

                MaterialIcon {
                    visible: row.icon !== ""
                    name: row.icon
                    size: 28
                    color: Theme.onCard
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.title
                        color: Theme.onCard
                        font.pixelSize: row.fontSize
                        font.weight: row.fontWeight
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: row.subtitle !== ""
                        Layout.fillWidth: true
                        text: row.subtitle
                        wrapMode: Text.WordWrap
                        color: Theme.onCard
                        font.pixelSize: 15
                        font.weight: 400
                    }
                }
                SizedLoader {
                    objectName: "rowSpinner"
                    visible: !row.hasTrailing
                    firstSize: 28
                    secondSize: 28
                }
                Text {
                    textFormat: Text.PlainText
                    visible: row.hasTrailing && row.trailingText !== "" && !row.valueBelow
                    // A long value wraps beside its label rather than running over it.
                    Layout.maximumWidth: content.width * 0.6
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.WordWrap
                    text: row.trailingText
                    color: Theme.onCard
                    font.pixelSize: 20
                    font.weight: 600
                }
                MaterialIcon {
                    visible: row.hasTrailing && row.trailingText === "" && row.trailingIcon !== ""
                    name: row.trailingIcon
                    size: row.trailingIconSize
                    color: row.trailingIconColor
                }
            }
            // A value with a word too wide for the side (a build version) takes the row's whole
            // width below the label; a word wider still is drawn smaller to fit, never cut.
            Text {
                objectName: "valueBelow"
                textFormat: Text.PlainText
                visible: row.hasTrailing && row.trailingText !== "" && row.valueBelow
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
                text: row.trailingText
                color: Theme.onCard
                font.pixelSize: Math.max(12, Math.min(20,
                    Math.floor(20 * content.width / Math.max(1, row.widestValueWord))))
                font.weight: 600
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            enabled: typeof row.action === "function"
            onClicked: row.action()
        }
    }
}
