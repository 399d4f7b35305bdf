/*
 * Loads small QML snippets that use the shared dialogs and controls into a real window, then
 * drives and reads that window through the Ui helpers. Each test starts with load, which wraps its
 * snippet in an ApplicationWindow and a fresh engine; cleanup destroys the engine, so no dialog is
 * carried over to the next test. Snippets count their callbacks in properties of the window, which
 * the tests read back through m_root.
 */
#include "uidriver.h"

#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "qmlplugins.h"

// The shared dialogs and controls in a bare window, as pages use them.
class TestControls : public QObject
{
    Q_OBJECT
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, as the root object it created, so it is valid only until the next load
    // or cleanup.
    QQuickWindow *m_window = nullptr;
    QObject *m_root = nullptr;

    // The body lands inside the window's braces, so it can hold property declarations, handlers
    // and child items alike.
    void load(const QByteArray &body)
    {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_engine->loadData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Tavra.Controls\n"
                           "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
            + body + "\n}");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        m_root = m_window;
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

private slots:
    void cleanup()
    {
        m_engine.reset();
        m_window = nullptr;
    }

    void alertClosesOnTapOutsideAndRunsCloseAction()
    {
        load("property int closed: 0\n"
             "Component.onCompleted: Dialogs.showAlertDialog(contentItem, \"Forget network\", "
             "\"Forget HomeNet?\","
             " [{ text: \"Forget\", action: function() {} }], function() { closed++ })");
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("alertAction_Forget")));
        QCOMPARE(Ui::shown(m_window, QStringLiteral("dialogTitle"))->property("text").toString(),
            QStringLiteral("Forget network"));
        Ui::tapAt(m_window, QPointF(5, 5));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("alertAction_Forget")));
        QCOMPARE(m_root->property("closed").toInt(), 1);
    }

    void betterAlertIgnoresTapOutside()
    {
        load("property int continued: 0\nproperty int closed: 0\nproperty var dialog\n"
             "Component.onCompleted: dialog = Dialogs.showBetterAlertDialog(contentItem, "
             "\"Title\", \"Text\","
             " function() { continued++; dialog.close() }, function() { closed++ }, \"watch\")");
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("continueButton")));
        Ui::tapAt(m_window, QPointF(5, 5));
        // There is no event to wait for when nothing should happen, so a dialog that closed
        // wrongly gets 300 ms to show it.
        QTest::qWait(300);
        QVERIFY(Ui::shown(m_window, QStringLiteral("continueButton")));
        QCOMPARE(m_root->property("closed").toInt(), 0);
        QVERIFY(Ui::tap(m_window, QStringLiteral("continueButton")));
        QTRY_VERIFY(!Ui::shown(m_window, QStringLiteral("continueButton")));
        QCOMPARE(m_root->property("continued").toInt(), 1);
        // The continue function closes the dialog itself, so one tap on the button must raise both
        // counts to 1.
        QCOMPARE(m_root->property("closed").toInt(), 1);
    }

    void statusListShowsNumbersAsText()
    {
        load("StatusList { anchors.fill: parent; rows: [ { first: \"Battery\", second: { first: "
             "\"battery_full\", second: 87 } },"
             " { first: \"Firmware\", second: { first: \"memory\", second: \"1.2.0\" } } ] }");
        QStringList texts;
        // Goes through the whole item tree and collects the visible texts. The lambda calls
        // itself, which needs the named std::function type instead of auto.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            if (i->isVisible() && i->inherits("QQuickText"))
                texts << i->property("text").toString();
            for (QQuickItem *c : i->childItems())
                walk(c);
        };
        QTRY_VERIFY(Ui::shown(m_window, QStringLiteral("rowSpinner")) == nullptr);
        walk(m_window->contentItem());
        // The snippet gives 87 as a number and 1.2.0 as a string; both must end up as plain text.
        QVERIFY2(texts.contains(QStringLiteral("87")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("1.2.0")));
    }

    void listRowWithoutTrailingValueSpins()
    {
        load("ListItemData { objectName: \"row\"; width: 600; title: \"Scale\" }");
        QVERIFY(Ui::shown(m_window, QStringLiteral("rowSpinner")));
    }

    void capsuleCornersFollowRadii()
    {
        load("Row { ThinButtonCapsule { objectName: \"square\"; width: 200; text: \"A\"; color: "
             "\"#ff0000\" }\n"
             " ThinButtonCapsule { objectName: \"round\"; width: 200; text: \"B\"; color: "
             "\"#ff0000\"; radiusBottomLeft: 20 } }");
        QTest::qWait(100);
        const QImage frame = m_window->grabWindow();
        const QColor red(0xFFFF0000);
        auto near = [&](int x, int y) { return frame.pixelColor(x, y); };
        const int h = int(Ui::shown(m_window, QStringLiteral("square"))->height());
        // Square button: its bottom-left corner pixel is filled; the rounded one's is not.
        QVERIFY(qAbs(near(2, h - 3).red() - red.red()) < 40 && near(2, h - 3).green() < 60);
        // The row has no spacing, so the second button starts at x = 200. With a radius of 20 the
        // point 2 pixels in from its bottom-left corner lies outside the curve, while (212, h / 2)
        // lies inside the button.
        QVERIFY(near(202, h - 2) != near(212, h / 2));
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
