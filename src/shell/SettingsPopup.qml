import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavra.Core

// `settingsPopup`: a borderless dialog over the home screen holding a fresh page switcher each
// time it opens (so it always starts on the menu). A tap outside closes it.
Popup {
    id: popup
    objectName: "settingsPopup"
    property real popupWidth: 384
    property real popupHeight: 800
    readonly property real overlayHeight: T.Overlay.overlay ? T.Overlay.overlay.height : popupHeight

    // Opens on the next turn of the event loop, like every deferred dialog of the shell.
    function openDeferred() {
        Qt.callLater(function () { popup.open(); });
    }

    anchors.centerIn: T.Overlay.overlay
    // A dialog keeps 24 from the screen's top and bottom edges.
    width: popupWidth
    height: Math.min(popupHeight, overlayHeight - 48)
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 0
    background: Rectangle {
        radius: 20
        color: Theme.background
    }
    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    // A child of the popup's own content item, not a replacement for it: an id inside a deferred
    // contentItem would make it immediate.
    Item {
        anchors.fill: parent
        clip: true
        Loader {
            id: pageLoader
            anchors.fill: parent
            active: popup.opened || popup.visible
            sourceComponent: SwitcherWidget {}
            // Bound from outside: the component reaches nothing beyond itself.
            Binding {
                target: pageLoader.item
                property: "screenHeight"
                value: popup.overlayHeight
                when: pageLoader.status === Loader.Ready
            }
        }
    }
}
