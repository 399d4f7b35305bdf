import QtQuick
import Tavra.Core

Rectangle {
    objectName: "homeScreen"
    color: Theme.background
}
