import QtQuick

// A scrolling status list: each row {first: title, second: {first: icon, second: value}} shows
// its value as text (numbers in decimal), never the spinner.
ListView {
    id: list
    property var rows: []

    clip: true
    model: rows
    delegate: ListItemData {
        required property var modelData
        width: ListView.view.width
        title: modelData.first
        icon: modelData.second.first
        trailing: ({ first: String(modelData.second.second), second: "" })
    }
}
