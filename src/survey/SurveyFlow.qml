pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tavra.Controls
import Tavra.Survey

// The survey screens, placed over the home screen. Every move replaces the top screen, so one
// survey screen lies over the home screen; only the thank-you screen reached through the watch
// offer keeps the last response screen below it.
Item {
    id: flow
    objectName: "surveyFlow"

    readonly property bool active: stack.depth > 0
    readonly property Item currentScreen: stack.currentItem

    // Moves happen on the next turn of the event loop: the screen that asked for one is still
    // delivering the tap that did so.
    function close() {
        Qt.callLater(flow._clear)
    }
    function showScreen(component) {
        Qt.callLater(flow._replace, component)
    }
    function _clear() {
        watchDialog.close()
        stack.clear(StackView.Immediate)
    }
    function _replace(component) {
        stack.replace(component, {}, StackView.Immediate)
    }
    function _push(component) {
        stack.push(component, {}, StackView.Immediate)
    }

    // Taps must not reach the home screen below while a survey screen is up.
    MouseArea {
        anchors.fill: parent
        enabled: flow.active
    }

    StackView {
        id: stack
        anchors.fill: parent
        // An empty stack must not take the home screen's taps.
        visible: depth > 0
    }

    Connections {
        target: SurveyController
        function onQuestionScreenRequested() {
            flow._clear()
            flow._push(questionScreen)
        }
        function onSurveyNotice(text) { snack.queue.showNow(text) }
    }

    Component {
        id: questionScreen
        QuestionScreen {
            onPreviousTapped: {
                if (SurveyController.previousQuestion()) {
                    flow.showScreen(questionScreen)
                } else {
                    SurveyController.leaveSurvey()
                    flow.close()
                }
            }
            onNextTapped: flow.showScreen(responseScreen)
        }
    }

    Component {
        id: responseScreen
        ResponseScreen {
            messageShown: snack.shown
            onPreviousTapped: flow.showScreen(questionScreen)
            onQuestionRequested: flow.showScreen(questionScreen)
            onWatchOfferRequested: watchDialog.open()
            onThankYouRequested: flow.showScreen(thankYouScreen)
            onSnackBar: text => snack.queue.showNow(text)
        }
    }

    Component {
        id: thankYouScreen
        ThankYouScreen {
            onFinished: flow.close()
        }
    }

    // The end-of-survey offer of the watch protocol: the shared start dialog.
    WtachDialog {
        id: watchDialog
        parent: flow
        laterAction: function () {
            SurveyController.watchLater()
            watchDialog.close()
            Qt.callLater(flow._push, thankYouScreen)
        }
        startAction: function () {
            SurveyController.watchStart()
            watchDialog.close()
            Qt.callLater(flow._push, thankYouScreen)
        }
    }

    // The survey's messages: each replaces the one showing at once (the latest tap's reason is the
    // one that matters), for the queue's 4 s, in the survey screens' bottom bar (inset h/30, h/9
    // high, a button of w/4 at each end) between "Previous" and "Next", so it covers neither.
    SnackBarView {
        id: snack
        objectName: "surveySnackBar"
        sideMargin: height / 30 + width / 4 + 12
        restY: height - height / 30 - height / 18 - messageHeight / 2
        horizontalPadding: 16
        verticalPadding: 8
        radius: 5
        horizontalAlignment: Text.AlignHCenter
    }
}
