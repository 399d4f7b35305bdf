import QtQuick
import QtQuick.Controls.Basic
import Tavra.Survey

// The survey screens, placed over the home screen. Every move replaces the top screen, so one
// survey screen lies over the home screen; only the thank-you screen reached through the watch
// offer keeps the last response screen below it.
Item {
    id: flow
    objectName: "surveyFlow"

    readonly property bool active: stack.depth > 0
    readonly property Item currentScreen: stack.currentItem

    function close() {
        watchDialog.close()
        stack.clear(StackView.Immediate)
    }
    function showScreen(component) {
        stack.replace(component, {}, StackView.Immediate)
    }

    // Taps must not reach the home screen below while a survey screen is up.
    MouseArea {
        anchors.fill: parent
        enabled: flow.active
    }

    StackView {
        id: stack
        anchors.fill: parent
    }

    Connections {
        target: SurveyController
        function onQuestionScreenRequested() {
            flow.close()
            stack.push(questionScreen, {}, StackView.Immediate)
        }
        function onSurveyNotice(text) { snack.show(text) }
    }

    Component {
        id: questionScreen
        QuestionScreen {
            onPreviousTapped: {
                if (SurveyController.currentIndex !== 0 && SurveyController.previousQuestion())
                    flow.showScreen(questionScreen)
                else
                    flow.close()
            }
            onNextTapped: flow.showScreen(responseScreen)
        }
    }

    Component {
        id: responseScreen
        ResponseScreen {
            onPreviousTapped: flow.showScreen(questionScreen)
            onQuestionRequested: flow.showScreen(questionScreen)
            onWatchOfferRequested: watchDialog.open()
            onThankYouRequested: flow.showScreen(thankYouScreen)
            onSnackBar: text => snack.show(text)
        }
    }

    Component {
        id: thankYouScreen
        ThankYouScreen {
            onFinished: flow.close()
        }
    }

    WatchOfferDialog {
        id: watchDialog
        parent: flow
        onLater: {
            SurveyController.watchLater()
            close()
            stack.push(thankYouScreen, {}, StackView.Immediate)
        }
        onStart: {
            SurveyController.watchStart()
            close()
            stack.push(thankYouScreen, {}, StackView.Immediate)
        }
    }

    SnackBar {
        id: snack
    }
}
