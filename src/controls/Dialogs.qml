pragma Singleton
import QtQuick

// The shared dialogs and navigation as functions, as every page calls them. `context` is any
// item of the window the dialog belongs to.
QtObject {
    id: dialogs
    // The stack of full-page screens over the home screen, made in the item the root window
    // registers as the host on the first push.
    property Item screenHost: null
    property ScreenStack screenStack: null

    function _open(file, context, properties) {
        const component = Qt.createComponent(file);
        if (component.status !== Component.Ready) {
            console.error("dialog " + file + ": " + component.errorString());
            return null;
        }
        properties.destroyOnClose = true;
        const dialog = component.createObject(context, properties);
        dialog.open();
        return dialog;
    }

    function showAlertDialog(context, title, text, actions, onClose) {
        return _open("AlertDialog.qml", context, { title: title, text: text, actions: actions || [], closeAction: onClose || null });
    }

    function showBetterAlertDialog(context, title, text, onContinue, onClose, icon) {
        return _open("BetterAlertDialog.qml", context, {
            title: title, text: text, continueAction: onContinue || null, closeAction: onClose || null, icon: icon || "info"
        });
    }

    function wtachDialog(context, onLater, onStart) {
        return _open("WtachDialog.qml", context, { laterAction: onLater || null, startAction: onStart || null });
    }

    // Pushes a full page over the present one, keeping the page below.
    function navigateToNextScreen(context, screen, properties) {
        if (!screenStack && screenHost) {
            const component = Qt.createComponent("ScreenStack.qml");
            if (component.status === Component.Ready)
                screenStack = component.createObject(screenHost);
            else
                console.error("navigateToNextScreen: " + component.errorString());
        }
        if (!screenStack) {
            console.error("navigateToNextScreen: no screen stack");
            return null;
        }
        return screenStack.push(screen, properties || {});
    }
}
