#pragma once

#include <QQuickItem>
#include <QQuickWindow>

// The first visible item of that objectName in the window (popups included), also one drawn
// transparent for a moment, such as a pulsing control at the bottom of its pulse.
inline QQuickItem *shownItem(QQuickItem *from, const QString &name)
{
    if (!from || !from->isVisible())
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *found = shownItem(child, name))
            return found;
    }
    return nullptr;
}

inline QQuickItem *shownItem(QQuickWindow *window, const QString &name)
{
    return shownItem(window->contentItem(), name);
}
