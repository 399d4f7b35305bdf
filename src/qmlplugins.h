#pragma once

// The shell's QML modules are static libraries: a binary that loads QML imports their plugins.
// Include this in exactly one source file of each binary that links TAVRA_APP_MODULES.
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tavra_CorePlugin)
Q_IMPORT_QML_PLUGIN(Tavra_StorePlugin)
Q_IMPORT_QML_PLUGIN(Tavra_NetworkPlugin)
Q_IMPORT_QML_PLUGIN(Tavra_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tavra_DevicesPlugin)
Q_IMPORT_QML_PLUGIN(Tavra_SurveyPlugin)
Q_IMPORT_QML_PLUGIN(Tavra_SystemPlugin)
Q_IMPORT_QML_PLUGIN(Tavra_ShellPlugin)
