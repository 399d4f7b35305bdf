import QtQuick
import QtQuick.Window
import Tavra.Core
import Tavra.Controls
import Tavra.Survey
import Tavra.Shell

// The root object: one window whose only screen is the home screen; every other screen is pushed
// over it. The dark scheme is always in effect (Theme); the light one is kept beside it. A plain
// Window, not Qt Quick Controls' ApplicationWindow: the first frame then loads no Controls at all
// (they come with the first popup or pushed screen).
Window {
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

    // A panel mounted turned: the window keeps the panel's size and every screen lies in a
    // SceneLayer, turned and laid out at the turned size. The content orientation turns Qt Quick
    // Controls' overlay (popups, sheets, the keyboard inside them) the same way.
    contentOrientation: Display.contentOrientation
    // Qt 6.4 sizes a modal popup's dimming to the window, not to the turned overlay.
    DimmerFit { window: root }

    SceneLayer {
        id: scene
        objectName: "scene"

        // Sized by bindings, not anchors: anchors apply only when the home screen completes, after
        // its texts, which would then be laid out first at 0x0 (each at a font size of its own).
        HomeScreen {
            width: scene.width
            height: scene.height
        }

        // Where navigateToNextScreen puts its stack of full pages, made on first use.
        Item {
            id: screenHost
            anchors.fill: parent
            z: 1
            Component.onCompleted: Dialogs.screenHost = screenHost
        }

        // The survey's screens lie over the home screen while a survey runs. They are made when the
        // first survey starts (surveyStarted comes before the controller asks for a screen), not at
        // start-up: the first frame shows none of them. By file name, so that not even their types
        // are loaded before the first frame.
        Loader {
            id: surveyFlow
            anchors.fill: parent
            active: false
            source: "qrc:/qt/qml/Tavra/Survey/SurveyFlow.qml"
            Connections {
                target: SurveyController
                enabled: !surveyFlow.active
                function onSurveyStarted() { surveyFlow.active = true }
            }
        }
    }

    // Messages that outlive the page that asked, above the settings popup: a layer of its own
    // beside Qt Quick Controls' overlay (z 1000001), above it.
    SceneLayer {
        z: 1000002
        RootSnackBar {}
    }
}
