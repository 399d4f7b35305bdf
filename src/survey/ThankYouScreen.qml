import QtQuick
import Tavra.Core
import Tavra.Survey

// The end of the survey; returns home on "Finish" or by itself after a while.
Rectangle {
    id: screen
    objectName: "thankYouScreen"

    readonly property real w: width
    readonly property real h: height
    signal finished()

    color: Theme.background

    ThankYouState {
        onReturnHome: screen.finished()
    }

    Column {
        x: screen.w / 2.8
        anchors.verticalCenter: parent.verticalCenter

        Text {
            text: "\ue8dc"
            font.family: "Material Icons"
            font.pixelSize: screen.h / 5
            color: Theme.onSecondary
        }
        Text {
            text: "Thank You"
            font.pixelSize: screen.h / 10
            color: Theme.onBackground
        }
        Item { width: 1; height: screen.h / 10 }
        Rectangle {
            objectName: "finishButton"
            width: screen.w / 6
            height: screen.h / 10
            radius: 5
            color: Theme.onSecondary
            Accessible.role: Accessible.Button
            Accessible.name: "Finish"
            Accessible.onPressAction: screen.finished()
            Text {
                anchors.centerIn: parent
                text: "Finish"
                font.pixelSize: screen.h / 20
                color: Theme.onAccent
            }
            MouseArea {
                anchors.fill: parent
                onClicked: screen.finished()
            }
        }
    }
}
