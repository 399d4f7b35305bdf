/*
 * Checks the colours that the Tavra.Core module hands to QML, then the shell's root window itself.
 * The colour test is data-driven: each table row gives a QML expression and the colour it must
 * yield, and a throwaway engine evaluates that expression, so a row depends on no other. The
 * window test loads Main.qml from the resources and goes from properties to pixels: first title,
 * object name and colour, then a grabbed frame once the window is exposed.
 */
#include "temphome.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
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
    // Every colour role of both schemes, as the pages read them; the light scheme has no
    // tertiary.
    void themeColours_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("colour");
        const struct
        {
            const char *role, *dark, *light;
        } roles[] = {
            { "primary", "#ff3f3f3f", "#ffe6e6e6" },
            { "onPrimary", "#ff474747", "#ffd4d4d4" },
            { "secondary", "#ff474747", "#ffe6e6e6" },
            { "onSecondary", "#ff0ea8e2", "#ffe6e6e6" },
            { "tertiary", "#ff999999", nullptr },
            { "error", "#ff2f2f2f", "#ffe9e9e9" },
            { "onError", "#ff2f2f2f", "#ffe9e9e9" },
            { "background", "#ff2f2f2f", "#ffe9e9e9" },
            { "onBackground", "#ffffffff", "#ff2f2f2f" },
            { "surface", "#ff3f3f3f", "#ffe6e6e6" },
            { "onSurface", "#ff3f3f3f", "#ffe6e6e6" },
        };
        for (const auto &r : roles) {
            QTest::addRow("dark %s", r.role)
                << QStringLiteral("Theme.%1").arg(QLatin1String(r.role))
                << QString::fromLatin1(r.dark);
            // A null light colour means the scheme must not define the role: "light tertiary"
            // expects the word "unset", which the QML snippet gives for an undefined value.
            QTest::addRow("light %s", r.role)
                << QStringLiteral("Theme.lightScheme.%1").arg(QLatin1String(r.role))
                << (r.light ? QString::fromLatin1(r.light) : QStringLiteral("unset"));
        }
    }
    void themeColours()
    {
        QFETCH(QString, expression);
        QFETCH(QString, colour);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Tavra.Core\nQtObject { "
                                         "readonly property var value: %1; readonly property "
                                         "string text: value === undefined ? \"unset\" : "
                                         "String(value) }")
                              .arg(expression)
                              .toUtf8(),
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const QString text = object->property("text").toString();
        // QML writes an opaque colour without its alpha, so "#3f3f3f" is parsed and written again
        // as "#ff3f3f3f" to match the table. "unset" is no colour and is compared as it stands.
        QCOMPARE(
            text == QLatin1String("unset") ? text : QColor(text).name(QColor::HexArgb), colour);
    }

    void rootWindowInDarkTheme()
    {
        // Declared before the engine, so it is destroyed after the engine and the window that the
        // engine owns.
        TempHome home;
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tavra/Shell/Main.qml")));
        // A QML file that fails to load leaves this list empty, so the check must come before
        // first().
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
