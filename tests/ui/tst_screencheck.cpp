/*
 * Feeds small QML scenes to ScreenCheck::check() and compares the findings with the one kind each
 * scene is built to cause. findings_data() supplies the scene's content and the expected kind, and
 * findings() wraps the content in a 400 by 300 window, shows it and runs the check. An empty kind
 * means that the check must report nothing at all. These scenes guard against false alarms, the
 * others against missed flaws.
 */
#include "screencheck.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

#include "qmlplugins.h"

// The screen check on small windows: each flaw is found (and named), a sound screen passes.
class TestScreenCheck : public QObject
{
    Q_OBJECT

private slots:
    void findings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind"); // empty: no finding at all

        // Large enough and named, so the button gives no finding of its own. Rows that build on it
        // are judged by what they add.
        const QByteArray button = "Rectangle { width: 120; height: 60; Accessible.role: "
                                  "Accessible.Button; Accessible.name: \"Go\"\n"
                                  "  MouseArea { anchors.fill: parent; onClicked: {} } }";
        QTest::newRow("sound screen")
            << (button + "\nText { y: 100; text: \"Hello\" }") << QString();
        QTest::newRow("elided") << QByteArray("Text { width: 40; elide: Text.ElideRight; "
                                              "text: \"Much worse than usual\" }")
                                << QStringLiteral("truncated");
        // The same text and width as the row before but without elide, so the text runs past its
        // 40 pixels instead of being shortened.
        QTest::newRow("wider than its box")
            << QByteArray("Text { width: 40; text: \"Much worse than usual\" }")
            << QStringLiteral("overflow");
        // Starting at 380 in a window 400 wide leaves the text 20 pixels.
        QTest::newRow("outside the window")
            << QByteArray("Text { x: 380; text: \"Much worse\" }") << QStringLiteral("off-screen");
        QTest::newRow("clipped") << QByteArray("Item { width: 30; height: 30; clip: true\n"
                                               "  Text { text: \"Much worse\" } }")
                                 << QStringLiteral("clipped");
        // The text easily fits into 200 pixels, so it is the wrap mode itself that must be
        // reported, not an actual break.
        QTest::newRow("breaks anywhere")
            << QByteArray("Text { width: 200; wrapMode: Text.WrapAnywhere; text: \"a b\" }")
            << QStringLiteral("word-break");
        // Word wrap breaks only between words, so the long name keeps to one line and runs past
        // the 60 pixels.
        QTest::newRow("word wider than its line")
            << QByteArray("Text { width: 60; wrapMode: Text.WordWrap; "
                          "text: \"Error com.Tavra.Connectivity.Error.PairingFailed\" }")
            << QStringLiteral("long-word");
        QTest::newRow("texts overlap") << QByteArray("Text { text: \"First\" }\n"
                                                     "Text { x: 5; text: \"Second\" }")
                                       << QStringLiteral("overlap");
        // Named, so that its size is the only flaw. The next row is the reverse: 60 by 60 pixels
        // but without a name.
        QTest::newRow("small target")
            << QByteArray("Rectangle { width: 30; height: 30; Accessible.role: "
                          "Accessible.Button; Accessible.name: \"x\"\n"
                          "  MouseArea { anchors.fill: parent; onClicked: {} } }")
            << QStringLiteral("small-target");
        QTest::newRow("unnamed control")
            << QByteArray("MouseArea { width: 60; height: 60; onClicked: {} }")
            << QStringLiteral("unnamed");
        // The bar reaches from y 30 to 80 and so lies over the lower half of the button, which
        // ends at 60.
        QTest::newRow("snack bar over a button")
            << (button + "\nRectangle { objectName: \"snackBar\"; y: 30; width: 200; height: 50 }")
            << QStringLiteral("covered");
        // The same two overlapping texts as in the overlap row, this time under an opaque
        // rectangle that fills the window. What the user cannot see must not be reported.
        QTest::newRow("opaque screen hides the one below")
            << (QByteArray("Text { text: \"First\" }\nText { x: 5; text: \"Second\" }\n")
                   + "Rectangle { anchors.fill: parent; color: \"black\"\n"
                     "  Text { y: 100; text: \"On top\" } }")
            << QString();
        // Nothing clips a dialog's or a button's text: it is judged against what it is painted
        // on.
        QTest::newRow("text spills out of its box")
            << QByteArray("Rectangle { y: 40; width: 80; height: 40; color: \"white\"\n"
                          "  Text { text: \"Much worse than usual\" } }")
            << QStringLiteral("spills");
        QTest::newRow("text spills out of a popup's frame")
            << QByteArray("Popup { visible: true; width: 80; height: 60\n"
                          "  contentItem: Text { text: \"Much worse than usual\" } }")
            << QStringLiteral("spills");
        // A list is judged where it shows its rows: across the way it scrolls, its edges cut.
        QTest::newRow("list row cut at the list's side")
            << QByteArray("ListView { width: 100; height: 100; clip: true; model: 20\n"
                          "  delegate: Text { height: 30; text: \"Much worse than usual\" } }")
            << QStringLiteral("clipped");
        // Scrolled by 15, the list shows only the lower half of its first 30-pixel row. A cut
        // along the scroll direction is normal for a list and no finding.
        QTest::newRow("list row scrolled half out of view") << QByteArray(
            "ListView { width: 200; height: 100; clip: true; model: 20; contentY: 15\n"
            "  delegate: Text { height: 30; text: \"Much worse\" } }")
                                                            << QString();
        // Opacity: a constant partial one and a pulse are judged as at full strength; a fade
        // that has not ended is reported, for the caller to look again.
        QTest::newRow("partly transparent text outside the window") << QByteArray(
            "Text { x: 380; opacity: 0.7; text: \"Much worse\" }") << QStringLiteral("off-screen");
        QTest::newRow("pulsing text outside the window")
            << QByteArray("Text { x: 380; text: \"Much worse\"\n"
                          "  SequentialAnimation on opacity { loops: Animation.Infinite\n"
                          "    NumberAnimation { from: 0; to: 1; duration: 500 }\n"
                          "    NumberAnimation { from: 1; to: 0; duration: 500 } } }")
            << QStringLiteral("off-screen");
        // The fade takes ten minutes, so it cannot end while the test runs, however slow the
        // machine is.
        QTest::newRow("text still fading in")
            << QByteArray("Text { text: \"Much worse\"\n"
                          "  NumberAnimation on opacity { from: 0.1; to: 1; duration: 600000 } }")
            << QStringLiteral("unsettled");
        // A keyboard pushed past the window's bottom edge: its lowest keys are cut.
        QTest::newRow("keyboard key off the screen")
            << QByteArray("VK.InputPanel { y: 200; width: 400 }") << QStringLiteral("off-screen");
        // Only 20 pixels high and without a name, which would count against a tap target. This
        // area drags its item and handles no click.
        QTest::newRow("swipe area is no tap target")
            << QByteArray("Item { id: p; width: 200; height: 20\n"
                          "  MouseArea { anchors.fill: parent; drag.target: p; onReleased: {} } }")
            << QString();
    }

    void findings()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QQmlApplicationEngine engine;
        // The scene is assembled as text, so a row's body can use the Basic controls and reach the
        // keyboard under the prefix VK.
        engine.loadData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                        "import QtQuick.VirtualKeyboard as VK\n"
                        "Window { width: 400; height: 300; visible: true\n"
            + body + "\n}");
        // loadData() works synchronously, and a scene with a QML error leaves no root object. A
        // mistake in a row therefore fails here and not as a missing finding.
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (kind.isEmpty()) {
            const QStringList found = ScreenCheck::check(window);
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            return;
        }
        // The keyboard lays out its keys a moment after it is shown.
        QStringList found;
        // Repeats the check until a finding contains the kind followed by a colon. Other findings
        // in the same scene are allowed, and on failure the last list is printed with the missing
        // kind.
        QTRY_VERIFY2(
            !(found = ScreenCheck::check(window)).filter(kind + QLatin1Char(':')).isEmpty(),
            qPrintable(QStringLiteral("no %1 in: ").arg(kind) + found.join(QLatin1Char('\n'))));
    }
};

// Written out instead of using QTEST_MAIN because both variables must be set before the
// application object exists: Qt picks its input method while that object is being built.
int main(int argc, char *argv[])
{
    // The keyboard rows use Qt's on-screen keyboard, as the shell does.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    // Turns off the keyboard's own desktop panel, so that the InputPanel placed in the scene is
    // the one shown.
    qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
    QGuiApplication app(argc, argv);
    TestScreenCheck test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screencheck.moc"
