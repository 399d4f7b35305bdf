#include "temphome.h"

#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "qmlplugins.h"

// The real root object on the offscreen platform.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void rootWindowInDarkTheme()
    {
        TempHome home;
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavra/Shell/Main.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Tavra Shell"));
        QCOMPARE(window->objectName(), QStringLiteral("TavraShell"));
        QCOMPARE(window->color(), QColor(0xFF2F2F2F));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("homeScreen")));
        const QImage frame = window->grabWindow();
        QCOMPARE(frame.pixelColor(2, 2), QColor(0xFF2F2F2F));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
