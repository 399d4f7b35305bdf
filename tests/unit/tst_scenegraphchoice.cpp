// Which scene graph a board gets, on fake device trees: OpenGL only with a GPU's render node and
// a hardware EGL driver for it; QT_QUICK_BACKEND overrides.
#include "scenegraphchoice.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    void hardwareRendering_data();
    void hardwareRendering();
    void softwareWithoutGpu();
    void settingOverrides();
};

// Entries of a fake root: "path" makes an empty file, "path -> target" a symbolic link.
void TestSceneGraphChoice::hardwareRendering_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("hardware");

    const QString vc4
        = QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/platform/drivers/vc4");
    const QString vc4Dri = QStringLiteral("usr/lib/aarch64-linux-gnu/dri/vc4_dri.so");
    QTest::newRow("nothing") << QStringList {} << false;
    QTest::newRow("KMS display without a GPU") << QStringList { QStringLiteral("dev/dri/card0"),
        QStringLiteral("sys/class/drm/card0/device/driver -> /sys/bus/platform/drivers/sun4i-drm"),
        QStringLiteral("usr/lib/aarch64-linux-gnu/dri/kms_swrast_dri.so") }
                                               << false;
    QTest::newRow("GPU render node with its Mesa driver") << QStringList {
        QStringLiteral("dev/dri/card0"), QStringLiteral("dev/dri/renderD128"), vc4, vc4Dri
    } << true;
    QTest::newRow("GPU render node, Mesa driver missing")
        << QStringList { QStringLiteral("dev/dri/renderD128"), vc4,
               QStringLiteral("usr/lib/aarch64-linux-gnu/dri/swrast_dri.so") }
        << false;
    QTest::newRow("render node of a software DRM driver") << QStringList {
        QStringLiteral("dev/dri/renderD128"),
        QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/platform/drivers/vgem"),
        QStringLiteral("usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so")
    } << false;
    QTest::newRow("PCI GPU (Mesa driver chosen by PCI id)") << QStringList {
        QStringLiteral("dev/dri/renderD128"),
        QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/pci/drivers/i915")
    } << true;
    QTest::newRow("Mesa driver in /usr/lib/dri") << QStringList {
        QStringLiteral("dev/dri/renderD128"), vc4, QStringLiteral("usr/lib/dri/vc4_dri.so")
    } << true;
    QTest::newRow("vendor GPU (Mali)") << QStringList { QStringLiteral("dev/mali0") } << true;
    QTest::newRow("vendor GPU (Vivante)") << QStringList { QStringLiteral("dev/galcore") } << true;
}

void TestSceneGraphChoice::hardwareRendering()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, hardware);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &entry : std::as_const(entries)) {
        const QStringList parts = entry.split(QStringLiteral(" -> "));
        const QString path = root.filePath(parts.first());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (parts.size() == 2) {
            QVERIFY(QFile::link(root.filePath(parts.last().mid(1)), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(SceneGraphChoice::hasHardwareRendering(root.path()), hardware);
}

// The choice is process-wide: each of these runs in a process of its own.
void TestSceneGraphChoice::softwareWithoutGpu()
{
    if (SceneGraphChoice::hasHardwareRendering())
        QSKIP("this machine renders in hardware: the software choice cannot be seen here");
    qunsetenv("QT_QUICK_BACKEND");
    SceneGraphChoice::apply();
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

void TestSceneGraphChoice::settingOverrides()
{
    qputenv("QT_QUICK_BACKEND", "opengl");
    SceneGraphChoice::apply();
    QVERIFY(QQuickWindow::sceneGraphBackend() != QStringLiteral("software"));
}

QTEST_GUILESS_MAIN(TestSceneGraphChoice)
#include "tst_scenegraphchoice.moc"
