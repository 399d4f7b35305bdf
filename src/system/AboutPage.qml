pragma ComponentBehavior: Bound

import QtQuick
import Tavra.System
import Tavra.Controls
import Tavra.Core

// The about page: a thin view over AboutWidget. Rows without a value yet show a spinner; the
// cloud row, once ready, opens the lock screen, and a right passcode the QR dialog.
Item {
    id: page
    objectName: "aboutPage"
    readonly property alias widget: widget
    property LockScreen lockScreen: null

    AboutWidget {
        id: widget
        on_ShowLockScreen: page.lockScreen = lockScreenComponent.createObject(page)
        onVerification: valid => { if (page.lockScreen) page.lockScreen.entry.verify(valid); }
        onLockScreenCancelled: if (page.lockScreen) page.lockScreen.close()
    }

    ListView {
        objectName: "aboutRows"
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        clip: true
        model: widget.rows
        delegate: ListItemData {
            required property var modelData
            objectName: "aboutRow_" + modelData.label.replace(" ", "")
            width: ListView.view.width
            fontSize: 20
            fontWeight: 500
            icon: modelData.icon
            title: modelData.label
            trailing: modelData.filled ? { "first": modelData.value, "second": modelData.valueIcon } : undefined
            trailingIconColor: Theme.confirmed
            trailingIconSize: 30
            action: modelData.action === "cloud" ? function () { widget._connectCloudQR(); } : null
        }
    }

    Component {
        id: lockScreenComponent
        LockScreen {
            onPasscodeEntered: text => widget._onPasscodeEntered(text)
            onPasscodeCancelled: widget._onPasscodeCancelled()
            onClosedAfterValid: SystemDialogs.showQrDialog(page, null, widget.cloudQrData)
            onClosed: {
                if (page.lockScreen === this)
                    page.lockScreen = null;
                destroy();
            }
        }
    }
}
