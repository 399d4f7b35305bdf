import QtQuick

// The waiting state of a page: one large spinner centred in the space given.
Item {
    SizedLoader {
        anchors.centerIn: parent
        firstSize: 100
        secondSize: 100
        strokeWidth: 8
    }
}
