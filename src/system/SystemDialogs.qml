pragma Singleton
import QtQuick

// The system pages' dialogs as functions. `context` is any item of the window (it owns the
// dialog).
QtObject {
    // `showQrDialog`: the QR dialog of `qrText`; onClosed runs after it has closed.
    function showQrDialog(context, onClosed, qrText) {
        const component = Qt.createComponent("QrDialog.qml");
        if (component.status !== Component.Ready) {
            console.error("QR dialog: " + component.errorString());
            return null;
        }
        return component.createObject(context, { qrText: qrText, closeAction: onClosed || null });
    }
}
