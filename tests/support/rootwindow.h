#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

// The shell's root window as start-up loads it, shown and exposed; nullptr when it cannot be.
inline QQuickWindow *launchRootWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavra/Shell/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return nullptr;
    window->show();
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}
