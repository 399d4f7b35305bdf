import QtQuick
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
    readonly property real margin: 20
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
    readonly property bool valueBelow: lines.width > 0 && widestValueWord > lines.width * 0.6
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
        height: Math.max(row.rowHeight, lines.needs + 2 * row.margin)
        color: mouse.pressed ? Theme.cardPressed : Theme.card
        radius: 5
        border.color: Theme.cardBorder
        border.width: 1

        // Laid out by hand, not by Qt Quick Layouts: a layout that gives a wrapping text its width
        // in the middle of its arrangement can keep the text's one-line height (a row made at the
        // edge of a list's cache), and the name is drawn over the address and the next row.
        Item {
            id: lines
            x: row.margin
            y: row.margin
            width: box.width - 2 * row.margin
            height: box.height - 2 * row.margin
            readonly property real below: valueBelowText.visible ? 4 + valueBelowText.height : 0
            readonly property real needs: top.needs + below

            Item {
                id: top
                width: parent.width
                // The line takes the row's spare height, its parts centred in it.
                height: lines.height - lines.below
                readonly property real needs: Math.max(leadingIcon.visible ? leadingIcon.height : 0, titleColumn.height,
                                 spinner.visible ? spinner.height : 0,
                                 trailingValue.visible ? trailingValue.height : 0,
                                 trailingIconItem.visible ? trailingIconItem.height : 0)
                readonly property real leading: leadingIcon.visible ? leadingIcon.width + 10 : 0
                readonly property real trailing: (spinner.visible ? spinner.width + 10 : 0)
                    + (trailingValue.visible ? trailingValue.width + 10 : 0)
                    + (trailingIconItem.visible ? trailingIconItem.width + 10 : 0)

                MaterialIcon {
                    id: leadingIcon
                    visible: row.icon !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.icon
                    size: 28
                    color: Theme.onCard
                }
                Column {
                    id: titleColumn
                    x: top.leading
                    width: Math.max(0, top.width - top.leading - top.trailing)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.title
                        color: Theme.onCard
                        font.pixelSize: row.fontSize
                        font.weight: row.fontWeight
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: row.subtitle !== ""
                        width: parent.width
                        text: row.subtitle
                        wrapMode: Text.WordWrap
                        color: Theme.onCard
                        font.pixelSize: 15
                        font.weight: 400
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    SizedLoader {
                        id: spinner
                        objectName: "rowSpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !row.hasTrailing
                        firstSize: 28
                        secondSize: 28
                    }
                    Text {
                        id: trailingValue
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.hasTrailing && row.trailingText !== "" && !row.valueBelow
                        // A long value wraps beside its label rather than running over it.
                        width: Math.min(implicitWidth, lines.width * 0.6)
                        horizontalAlignment: Text.AlignRight
                        wrapMode: Text.WordWrap
                        text: row.trailingText
                        color: Theme.onCard
                        font.pixelSize: 20
                        font.weight: 600
                    }
                    MaterialIcon {
                        id: trailingIconItem
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.hasTrailing && row.trailingText === "" && row.trailingIcon !== ""
                        name: row.trailingIcon
                        size: row.trailingIconSize
                        color: row.trailingIconColor
                    }
                }
            }
            // A value with a word too wide for the side (a build version) takes the row's whole
            // width below the label; a word wider still is drawn smaller to fit, never cut.
            Text {
                id: valueBelowText
                objectName: "valueBelow"
                textFormat: Text.PlainText
                y: top.height + 4
                width: parent.width
                visible: row.hasTrailing && row.trailingText !== "" && row.valueBelow
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
                text: row.trailingText
                color: Theme.onCard
                font.pixelSize: Math.max(12, Math.min(20,
                    Math.floor(20 * lines.width / Math.max(1, row.widestValueWord))))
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
