#include "deviceconfig.h"
#include "temphome.h"
#include "uidriver.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "qmlplugins.h"
#include "rootwindow.h"

namespace {

// Where a point of the upright screen lands on a panel turned clockwise by `rotation`: written out
// for each turn, so the scene's own transform is not used to check itself.
QPointF onPanel(QPointF p, int rotation, QSizeF panel)
{
    switch (rotation) {
    case 90:
        return { panel.width() - p.y(), p.x() };
    case 180:
        return { panel.width() - p.x(), panel.height() - p.y() };
    case 270:
        return { p.y(), panel.height() - p.x() };
    default:
        return p;
    }
}

bool near(QPointF a, QPointF b)
{
    return (a - b).manhattanLength() < 1.0;
}

} // namespace

// The root window on a panel mounted turned, set by the device setting: the shell laid out at the
// turned size, drawn turned, taps landing where the user sees the control, and the popups turned
// with the screens.
class TestRotation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_oldConfig = qgetenv("TAVRA_SHELL_CONFIG");

private slots:
    void cleanupTestCase()
    {
        qputenv("TAVRA_SHELL_CONFIG", m_oldConfig);
        DeviceConfig::reload();
    }

    void turnedPanel_data()
    {
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("screen"); // the size the shell lays out at
        QTest::newRow("landscape panel, upright") << QSize(1280, 800) << 0 << QSize(1280, 800);
        QTest::newRow("portrait panel, a quarter turn")
            << QSize(800, 1280) << 90 << QSize(1280, 800);
        QTest::newRow("landscape panel upside down") << QSize(1280, 800) << 180 << QSize(1280, 800);
        QTest::newRow("portrait panel, three quarters")
            << QSize(800, 1280) << 270 << QSize(1280, 800);
        QTest::newRow("portrait panel, upright") << QSize(800, 1280) << 0 << QSize(800, 1280);
    }
    void turnedPanel()
    {
        QFETCH(QSize, panel);
        QFETCH(int, rotation);
        QFETCH(QSize, screen);
        const QString ini = m_dir.filePath(QStringLiteral("tavra-shell.conf"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[display]\nrotation=%1\n").arg(rotation).toUtf8());
        file.close();
        qputenv("TAVRA_SHELL_CONFIG", ini.toUtf8());
        DeviceConfig::reload();
        TempHome home;

        QQmlApplicationEngine engine;
        QQuickWindow *window = launchRootWindow(engine);
        QVERIFY(window);
        window->resize(panel);
        QTRY_COMPARE(window->size(), panel);
        QQuickItem *scene = nullptr;
        for (QQuickItem *layer : window->contentItem()->childItems()) {
            if (layer->objectName() == QLatin1String("scene"))
                scene = layer;
        }
        QVERIFY(scene);
        QTRY_COMPARE(scene->size(), QSizeF(screen));
        // The screen's top-left corner is where the turn puts it.
        QVERIFY2(near(scene->mapToScene(QPointF(0, 0)), onPanel(QPointF(0, 0), rotation, panel)),
            qPrintable(QStringLiteral("top-left corner on the panel at %1,%2")
                           .arg(scene->mapToScene(QPointF(0, 0)).x())
                           .arg(scene->mapToScene(QPointF(0, 0)).y())));
        // The status bar sizes itself from the screen the user sees, not from the panel.
        QQuickItem *bar = Ui::shown(window, QStringLiteral("statusBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("screenHeight").toReal(), qreal(screen.height()));

        // A tap where the user sees the settings button opens the settings.
        QQuickItem *button = Ui::shown(window, QStringLiteral("settingsButton"));
        QVERIFY(button);
        const QPointF centre
            = button->mapToItem(scene, QPointF(button->width() / 2, button->height() / 2));
        Ui::tapAt(window, onPanel(centre, rotation, panel));
        QQuickItem *heading = nullptr;
        QTRY_VERIFY((heading = Ui::shown(window, QStringLiteral("settingsHeading"))));

        // The popup is turned with the screens: upright on the user's screen, in its middle.
        QQuickItem *popupItem = heading;
        while (popupItem->parentItem() && !popupItem->parentItem()->inherits("QQuickOverlay"))
            popupItem = popupItem->parentItem();
        QTRY_COMPARE(popupItem->opacity(), 1.0);
        QTRY_COMPARE(popupItem->scale(), 1.0);
        const QRectF seen
            = popupItem->mapRectToItem(scene, QRectF(QPointF(0, 0), popupItem->size()));
        QVERIFY2(near(popupItem->mapToItem(scene, QPointF(0, 0)), seen.topLeft()),
            "the popup is not upright on the screen");
        QCOMPARE(seen.size(), popupItem->size());
        QVERIFY2(near(seen.center(), QRectF(QPointF(0, 0), scene->size()).center()),
            qPrintable(QStringLiteral("popup centred at %1,%2")
                           .arg(seen.center().x())
                           .arg(seen.center().y())));
        // Its dimming covers the whole screen, not a square of it.
        QQuickItem *dimmer = nullptr;
        for (QQuickItem *child : popupItem->parentItem()->childItems()) {
            if (!child->inherits("QQuickPopupItem") && child->isVisible())
                dimmer = child;
        }
        QVERIFY(dimmer);
        const QRectF dimmed = dimmer->mapRectToItem(scene, QRectF(QPointF(0, 0), dimmer->size()));
        QVERIFY2(dimmed.adjusted(-1, -1, 1, 1).contains(QRectF(QPointF(0, 0), scene->size())),
            qPrintable(QStringLiteral("dimmed %1,%2 %3x%4")
                           .arg(dimmed.x())
                           .arg(dimmed.y())
                           .arg(dimmed.width())
                           .arg(dimmed.height())));
    }
};

QTEST_MAIN(TestRotation)
#include "tst_rotation.moc"
