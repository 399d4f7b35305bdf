import QtQuick
import Tavra.Core
import Tavra.Survey

// One question alone, in large type.
Rectangle {
    id: screen
    objectName: "questionScreen"

    readonly property real w: width
    readonly property real h: height
    signal previousTapped()
    signal nextTapped()

    color: Theme.background

    Item {
        id: topBar
        width: parent.width
        height: screen.h / 8

        Text {
            objectName: "questionSymptom"
            x: screen.h / 40
            width: parent.width - 2 * x
            anchors.verticalCenter: parent.verticalCenter
            text: SurveyController.currentSymptom
            elide: Text.ElideRight
            font.pixelSize: screen.h / 20
            font.weight: 600
            color: Theme.tertiary
        }
    }

    Text {
        objectName: "questionText"
        anchors.top: topBar.bottom
        anchors.topMargin: screen.h / 10
        x: screen.h / 20
        width: parent.width - 2 * x
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: SurveyController.currentQuestionText
        font.pixelSize: screen.h / 12
        color: Theme.onBackground
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: screen.h / 30
        height: screen.h / 9

        SurveyNavButton {
            objectName: "previousButton"
            anchors.left: parent.left
            w: screen.w
            h: screen.h
            glyph: "\ue5c4"
            label: "Previous"
            onTapped: screen.previousTapped()
        }
        SurveyNavButton {
            objectName: "nextButton"
            anchors.right: parent.right
            w: screen.w
            h: screen.h
            glyph: "\ue5c8"
            glyphFirst: false
            label: " Next"
            onTapped: screen.nextTapped()
        }
    }
}
