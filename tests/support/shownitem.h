#pragma once

#include "uidriver.h"

// The older name of Ui::find, for the tests that have not moved to the driver yet.
inline QQuickItem *shownItem(QQuickItem *from, const QString &name)
{
    return Ui::find(from, name);
}
inline QQuickItem *shownItem(QQuickWindow *window, const QString &name)
{
    return Ui::find(window, name);
}
