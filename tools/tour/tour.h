#pragma once

#include <QDir>
#include <QObject>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// Scripted walk through the screens (`tavra-shell-tour DIR`): each step taps or waits for an item
// by its objectName as a user would, lets the screen settle, and saves a PNG. Steps live in
// tour.steps, one line each: "<name> [tap|wait|gone|raise|press-outside|sleep|devsim] [argument]".
class Tour : public QObject
{
    Q_OBJECT
public:
    Tour(QQuickWindow *window, const QString &outputDir, QObject *parent = nullptr);

    // Runs every step; exits the application with 0 when all passed, 1 otherwise.
    void start();
    // Runs the screen check at every step; the tour then fails when any step had a finding, and
    // prints all of them at its end.
    void setChecking(bool on) { m_checking = on; }
    static QStringList loadSteps();

private:
    void runStep();
    static void scrollIntoView(QQuickItem *item);
    void settleAndGrab(const QString &name);
    void fail(const QString &why);

    QQuickWindow *m_window;
    QDir m_dir;
    QStringList m_steps;
    int m_index = 0;
    int m_waited = 0;
    bool m_checking = false;
    QStringList m_findings;
    int m_stepsWithFindings = 0;
};
