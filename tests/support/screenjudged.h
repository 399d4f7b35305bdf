#pragma once

#include "uidriver.h"

// The older names of Ui::judged and Ui::settled, for the tests that have not moved to the driver
// yet.
inline bool screenJudged(QQuickWindow *window, QString *findings)
{
    return Ui::judged(window, findings);
}
inline bool screenSettled(QQuickWindow *window)
{
    return Ui::settled(window);
}
