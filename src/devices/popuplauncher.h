#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QQuickItem;

// Creates one of this module's QML popups over everything the window shows (the popup's parent
// is the window's content item, so it stacks above popups opened before it, such as the settings
// popup) and opens it. The popup is owned by `context` and goes with it. Null when it cannot be
// created; the reason is printed.
namespace PopupLauncher {
QObject *open(QQuickItem *context, const QString &qmlFile, const QVariantMap &properties);
}
