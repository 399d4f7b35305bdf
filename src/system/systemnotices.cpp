/*
 * Creates the one notices object on first use and gives QML the same one, kept under C++ ownership
 * so that no engine deletes it.
 */
#include "systemnotices.h"

#include <QJSEngine>

SystemNotices *SystemNotices::instance()
{
    static auto *notices = new SystemNotices;
    return notices;
}

SystemNotices *SystemNotices::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
