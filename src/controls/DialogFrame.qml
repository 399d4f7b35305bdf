import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tavra.Core

// The frame every message dialog shares: modal, centred, half the screen both ways (taller when
// its content needs it, as on the smallest panel, never beyond the screen), corners of radius
// 20, dimmed backdrop. Instances made by Dialogs destroy themselves once closed.
Popup {
    id: frame
    property var closeAction: null
    property bool destroyOnClose: false
    readonly property real screenWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 1280
    readonly property real screenHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 800

    anchors.centerIn: T.Overlay.overlay
    width: screenWidth * 0.5
    height: Math.min(screenHeight - 16,
        Math.max(screenHeight * 0.5, implicitContentHeight + topPadding + bottomPadding))
    modal: true
    padding: 0
    background: Rectangle {
        radius: 20
        color: Theme.surface
    }
    T.Overlay.modal: Rectangle {
        color: Theme.scrim
    }
    onClosed: {
        if (typeof closeAction === "function")
            closeAction();
        if (destroyOnClose)
            frame.destroy();
    }
}
