#pragma once

#include "screencheck.h"

#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

// Every screen a UI test shows is judged as the tour judges its steps: once nothing on it is
// still moving or fading, the screen check must find nothing. Use after grabbing a screenshot:
//   QVERIFY2(screenJudged(window, &found), qPrintable(found));
inline bool screenJudged(QQuickWindow *window, QString *findings)
{
    QStringList found;
    const QRegularExpression unsettled(QStringLiteral("^unsettled:"));
    QTest::qWaitFor(
        [&] { return (found = ScreenCheck::check(window)).filter(unsettled).isEmpty(); }, 10000);
    *findings = found.join(QLatin1Char('\n'));
    return found.isEmpty();
}

// Nothing on the screen is still moving or fading (a page's views cross-fading, a dialog on its
// way in): a tap now lands where the user would see its target.
inline bool screenSettled(QQuickWindow *window)
{
    const QRegularExpression unsettled(QStringLiteral("^unsettled:"));
    return QTest::qWaitFor(
        [&] { return ScreenCheck::check(window).filter(unsettled).isEmpty(); }, 10000);
}
