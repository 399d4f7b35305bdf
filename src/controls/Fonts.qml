pragma Singleton
import QtQuick

// Font families of the design. "AzeratMono", as the design spells the date line's family, is the
// same family as Azeret Mono and renders in it. Missing families fall back to the default font.
QtObject {
    readonly property string azeretMono: "Azeret Mono"
    readonly property string rubik: "Rubik"
    readonly property string icons: "Material Icons"
    readonly property string iconsOutlined: "Material Icons Outlined"
    readonly property string emoji: "Noto Color Emoji"
}
