pragma ComponentBehavior: Bound

import QtQuick
import Tavra.Core
import Tavra.Survey

// The answer choices of the current question as a grid of buttons, six to a page.
Rectangle {
    id: screen
    objectName: "responseScreen"

    readonly property real w: width
    readonly property real h: height
    readonly property alias screenState: responseState
    // A message is on show in the bottom bar, where the symptom is written.
    property bool messageShown: false
    signal previousTapped()
    signal questionRequested()
    signal watchOfferRequested()
    signal thankYouRequested()
    signal snackBar(string text)

    color: Theme.background

    ResponseScreenState {
        id: responseState
        onSnackBar: text => screen.snackBar(text)
        onQuestionRequested: screen.questionRequested()
        onWatchOfferRequested: screen.watchOfferRequested()
        onThankYouRequested: screen.thankYouRequested()
    }

    readonly property int page: responseState.page
    property Item currentGrid: null

    function showPage() {
        const old = currentGrid
        currentGrid = pageGrid.createObject(choiceArea, {
            pageIndex: responseState.page,
            fromX: old ? responseState.slideDirection * choiceArea.width : 0
        })
        if (old) {
            currentGrid.slideIn()
            old.fadeOut()
        }
    }

    onPageChanged: showPage()
    Component.onCompleted: {
        responseState.open()
        showPage()
    }

    Column {
        id: body
        x: screen.w / 15
        width: screen.w - 2 * x

        Item { width: 1; height: screen.h / 20 }

        Row {
            width: parent.width
            spacing: screen.w / 60

            Rectangle {
                width: screen.w / 70
                height: screen.h / 12
                radius: 3
                color: Theme.onSecondary
                border.width: 1
                border.color: Theme.onSecondary
            }
            Text {
                objectName: "responseQuestionText"
                width: parent.width - screen.w / 70 - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: responseState.questionText
                wrapMode: Text.WordWrap
                font.pixelSize: screen.h / 25
                font.weight: 600
                color: Theme.onSecondary
            }
        }

        Item { width: 1; height: screen.h / 20 }

        Item {
            id: choiceArea
            objectName: "choiceArea"
            width: parent.width
            height: screen.h / 2.4
            clip: true
        }

        Item { width: 1; height: 50 }

        Row {
            objectName: "pageArrows"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: responseState.hasPages
            spacing: screen.w / 35

            PageArrow {
                objectName: "pageLeftButton"
                glyph: "\ue5de"
                lit: responseState.leftArrowLit
                onTapped: responseState.previousPage()
            }
            PageArrow {
                objectName: "pageRightButton"
                glyph: "\ue5df"
                lit: responseState.rightArrowLit
                onTapped: responseState.nextPage()
            }
        }
    }

    component PageArrow: Item {
        id: arrow
        property string glyph
        property bool lit
        signal tapped()
        width: screen.w / 9
        height: screen.h / 8.5
        Accessible.role: Accessible.Button
        Accessible.name: arrow.objectName === "pageLeftButton" ? "Previous page" : "Next page"
        Accessible.onPressAction: if (!responseState.paging) arrow.tapped()
        Text {
            anchors.centerIn: parent
            text: arrow.glyph
            font.family: "Material Icons"
            font.pixelSize: screen.h / 6
            color: arrow.lit ? Theme.onSecondary : Theme.unlit
        }
        MouseArea {
            anchors.fill: parent
            enabled: !responseState.paging
            onClicked: arrow.tapped()
        }
    }

    Component {
        id: pageGrid

        Grid {
            id: grid
            property int pageIndex
            property real fromX
            readonly property bool icons: responseState.iconGrid
            readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns
            readonly property real cellHeight: icons ? screen.h / 3 : screen.h / 8
            readonly property int first: pageIndex * 6

            function slideIn() { enter.start() }
            function fadeOut() {
                enabled = false // a page on its way out takes no taps
                leave.start()
            }

            width: choiceArea.width
            columns: icons ? 5 : 3
            rowSpacing: screen.h / 20
            columnSpacing: screen.h / 40

            // A fixed number of delegates: a tap changes what they show, never rebuilds them.
            Repeater {
                model: responseState.hasPages ? Math.min(6, responseState.choiceCount - grid.first) : responseState.choiceCount
                delegate: Item {
                    id: cell
                    required property int index
                    readonly property var choice: responseState.choices[grid.first + index]
                    width: grid.cellWidth
                    height: grid.cellHeight
                    ChoiceButton {
                        objectName: "choice" + (grid.first + cell.index)
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: parent.height
                        choice: cell.choice
                        a: screen.h / 4
                        b: screen.h / 27
                        c: screen.w / 6
                        maxWidth: cell.width
                        onTapped: responseState.choicePressed(grid.first + cell.index)
                    }
                }
            }

            ParallelAnimation {
                id: enter
                NumberAnimation { target: grid; property: "x"; from: grid.fromX; to: 0; duration: responseState.pageAnimationMs; easing.type: Easing.InOutQuad }
                NumberAnimation { target: grid; property: "opacity"; from: 0; to: 1; duration: responseState.pageAnimationMs; easing.type: Easing.InOutQuad }
            }
            NumberAnimation {
                id: leave
                target: grid
                property: "opacity"
                to: 0
                duration: responseState.pageAnimationMs
                easing.type: Easing.InOutQuad
                onFinished: grid.destroy()
            }
        }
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
        Text {
            objectName: "responseSymptom"
            anchors.centerIn: parent
            visible: !screen.messageShown
            text: responseState.symptom
            font.pixelSize: screen.h / 25
            font.weight: 600
            color: Theme.tertiary
        }
        SurveyNavButton {
            id: nextButton
            objectName: "nextButton"
            anchors.right: parent.right
            w: screen.w
            h: screen.h
            glyph: "\ue5c8"
            glyphFirst: false
            label: " Next"
            color: responseState.nextEnabled ? Theme.onSecondary : Theme.unlit
            onTapped: responseState.next()

            // The shake: a 20 s cycle of small side-to-side moves, at rest when it stops.
            property real phase // 0 at rest; the animation alone sets it (with no binding beside it)
            transform: Translate { x: 6 * Math.sin(nextButton.phase * 2 * Math.PI * 40) }
            NumberAnimation on phase {
                running: responseState.jiggle
                from: 0
                to: 1
                duration: 20000
                loops: Animation.Infinite
                onRunningChanged: if (!running) nextButton.phase = 0
            }
        }
    }
}
