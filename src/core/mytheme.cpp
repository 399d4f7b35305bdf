/*
 * Gives C++ and QML one shared notifier, created on first use.
 */
#include "mytheme.h"

#include <QJSEngine>

MyTheme *MyTheme::instance()
{
    static MyTheme *theme = new MyTheme;
    return theme;
}

MyTheme *MyTheme::create(QQmlEngine *, QJSEngine *)
{
    // Keeps the QML engine from deleting the shared object.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
