import QtQuick
import QtQuick.Controls.Basic
import Tavra.Core
import Tavra.Controls
import Tavra.Survey

// The root object: one window whose only screen is the home screen; every other screen is pushed
// over it. The dark scheme is always in effect (Theme); the light one is kept beside it.
ApplicationWindow {
    id: root
    objectName: "TavraShell"
    title: "Tavra Shell"
    color: Theme.background
    width: 1280
    height: 800

    Connections {
        target: CurrentTheme
        function onChanged() { Diagnostics.print("Theme changed.") }
    }

    StackView {
        id: screens
        objectName: "screenStack"
        anchors.fill: parent
        initialItem: HomeScreen {}
        Component.onCompleted: Dialogs.screenStack = screens
    }

    // Messages that outlive the page that asked, above the settings popup.
    RootSnackBar { parent: root.overlay }

    // The survey's screens lie over the home screen while a survey runs. They are made when the
    // first survey starts (surveyStarted comes before the controller asks for a screen), not at
    // start-up: the first frame shows none of them.
    Loader {
        id: surveyFlow
        anchors.fill: parent
        active: false
        sourceComponent: SurveyFlow {}
        Connections {
            target: SurveyController
            enabled: !surveyFlow.active
            function onSurveyStarted() { surveyFlow.active = true }
        }
    }
}
