import QtQuick
import Tavra.Controls
import Tavra.Devices

// The weigh-in prompt: the shell's large alert dialog (no dismissal by a tap outside) with the
// weigh-in's texts; "Continue" confirms the weigh-in, which stores the next due time and closes it.
BetterAlertDialog {
    id: prompt
    required property WeighIn weighIn
    objectName: "weighInPromptPopup"
    title: "Step on Scale"
    text: "Kindly step on the connected scale so we can collect your weight and composition"
    icon: "monitor_weight"
    continueAction: function () { prompt.weighIn.confirm(); }
}
