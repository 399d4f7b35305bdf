// Which scene graph and platform plugin a board gets, on fake device trees: OpenGL (and eglfs)
// only with a GPU's render node and a hardware EGL driver for it; QT_QUICK_BACKEND overrides.
#include "diagnostics.h"
#include "platformchoice.h"
#include "scenegraphchoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    void hardwareRendering_data();
    void hardwareRendering();
    void platform_data();
    void platform();
    void displayNeed_data();
    void displayNeed();
    void missingDisplayOncePerBoot();
    void softwareWithoutGpu();
    void settingOverrides();
};

namespace {

// Entries of a fake root: "path" makes an empty file, "path -> target" a symbolic link.
bool makeTree(const QTemporaryDir &root, const QStringList &entries)
{
    // Each entry makes its own parent directories, so the order of entries does not matter. On a
    // failure the tree stays half made; it goes when the caller's QTemporaryDir is destroyed.
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QStringLiteral(" -> "));
        const QString path = root.filePath(parts.first());
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        if (parts.size() == 2) {
            // Targets are written as absolute paths, and mid(1) drops the leading slash so that
            // the link points inside the fake root: "/sys/bus/platform/drivers/vc4" is looked up
            // as "sys/bus/platform/drivers/vc4" below it. No row makes the target, so the link
            // dangles and the driver can be told just from the name it points to.
            if (!QFile::link(root.filePath(parts.last().mid(1)), path))
                return false;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

} // namespace

void TestSceneGraphChoice::hardwareRendering_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("hardware");

    // The link names the driver behind the render node, vc4, and the library carries the same name
    // in front of "_dri.so". The rows below leave one out or move it.
    const QString vc4
        = QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/platform/drivers/vc4");
    const QString vc4Dri = QStringLiteral("usr/lib/aarch64-linux-gnu/dri/vc4_dri.so");
    QTest::newRow("nothing") << QStringList {} << false;
    // A card node without a renderD node is a display that cannot render, so the Mesa library
    // beside it does not help.
    QTest::newRow("KMS display without a GPU") << QStringList { QStringLiteral("dev/dri/card0"),
        QStringLiteral("sys/class/drm/card0/device/driver -> /sys/bus/platform/drivers/sun4i-drm"),
        QStringLiteral("usr/lib/aarch64-linux-gnu/dri/kms_swrast_dri.so") }
                                               << false;
    QTest::newRow("GPU render node with its Mesa driver") << QStringList {
        QStringLiteral("dev/dri/card0"), QStringLiteral("dev/dri/renderD128"), vc4, vc4Dri
    } << true;
    // swrast_dri.so lies in the right directory, but the node's driver is vc4 and would need
    // vc4_dri.so.
    QTest::newRow("GPU render node, Mesa driver missing")
        << QStringList { QStringLiteral("dev/dri/renderD128"), vc4,
               QStringLiteral("usr/lib/aarch64-linux-gnu/dri/swrast_dri.so") }
        << false;
    // Here the render node exists, yet vgem has no GPU behind it.
    QTest::newRow("render node of a software DRM driver") << QStringList {
        QStringLiteral("dev/dri/renderD128"),
        QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/platform/drivers/vgem"),
        QStringLiteral("usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so")
    } << false;
    // The driver link leads to the PCI bus, and the row lists no library: i915_dri.so is not asked
    // for by the kernel driver's name, as vc4_dri.so is on the platform bus.
    QTest::newRow("PCI GPU (Mesa driver chosen by PCI id)") << QStringList {
        QStringLiteral("dev/dri/renderD128"),
        QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/pci/drivers/i915")
    } << true;
    QTest::newRow("Mesa driver in /usr/lib/dri") << QStringList {
        QStringLiteral("dev/dri/renderD128"), vc4, QStringLiteral("usr/lib/dri/vc4_dri.so")
    } << true;
    // For the vendor drivers the device node alone decides, without a render node or a Mesa
    // library.
    QTest::newRow("vendor GPU (Mali)") << QStringList { QStringLiteral("dev/mali0") } << true;
    QTest::newRow("vendor GPU (Vivante)") << QStringList { QStringLiteral("dev/galcore") } << true;
}

void TestSceneGraphChoice::hardwareRendering()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, hardware);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root, entries));
    QCOMPARE(SceneGraphChoice::hasHardwareRendering(root.path()), hardware);
}

// A board without a GPU must not get eglfs: its EGL would be Mesa's software renderer, which
// the unit's sandbox kills. linuxfb draws through KMS where there is a KMS display.
void TestSceneGraphChoice::platform_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("drm");

    QTest::newRow("no display") << QStringList {} << QByteArray() << false;
    // card0 without a render node gives linuxfb, and the card makes the third column true. The
    // next row has the same fb0 but no card, so it stays false.
    QTest::newRow("KMS display without a GPU (bochs)") << QStringList {
        QStringLiteral("dev/dri/card0"), QStringLiteral("dev/fb0"),
        QStringLiteral("sys/class/drm/card0/device/driver -> /sys/bus/pci/drivers/bochs-drm")
    } << QByteArray("linuxfb") << true;
    QTest::newRow("framebuffer device only")
        << QStringList { QStringLiteral("dev/fb0") } << QByteArray("linuxfb") << false;
    // The third column is false although card0 exists, because eglfs is chosen here and dumb
    // buffers go with linuxfb.
    QTest::newRow("GPU with its Mesa driver") << QStringList { QStringLiteral("dev/dri/card0"),
        QStringLiteral("dev/dri/renderD128"),
        QStringLiteral("sys/class/drm/renderD128/device/driver -> /sys/bus/platform/drivers/vc4"),
        QStringLiteral("usr/lib/aarch64-linux-gnu/dri/vc4_dri.so") }
                                              << QByteArray("eglfs") << false;
}

void TestSceneGraphChoice::platform()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, platform);
    QFETCH(bool, drm);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(makeTree(root, entries));
    const PlatformChoice::Choice choice = PlatformChoice::choiceFor(root.path());
    QCOMPARE(choice.platform, platform);
    QCOMPARE(choice.drmDumbBuffers, drm);
}

// The display each platform needs before the shell may start.
void TestSceneGraphChoice::displayNeed_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("integration");
    QTest::addColumn<QByteArray>("drm");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QStringList>("devices");

    const QStringList kms { QStringLiteral("/dev/dri/card*") };
    QTest::newRow("the shell chooses")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray()
        << QStringList { kms.first(), QStringLiteral("/dev/fb0") };
    QTest::newRow("a desk's session")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray(":0") << QStringList {};
    QTest::newRow("eglfs") << QByteArray("eglfs") << QByteArray() << QByteArray() << QByteArray()
                           << kms;
    QTest::newRow("eglfs on another integration") << QByteArray("eglfs") << QByteArray("eglfs_viv")
                                                  << QByteArray() << QByteArray() << QStringList {};
    QTest::newRow("linuxfb") << QByteArray("linuxfb") << QByteArray() << QByteArray()
                             << QByteArray() << QStringList { QStringLiteral("/dev/fb0") };
    QTest::newRow("linuxfb with fb=")
        << QByteArray("linuxfb:size=800x480:fb=/dev/fb1:mmsize=1x1") << QByteArray() << QByteArray()
        << QByteArray() << QStringList { QStringLiteral("/dev/fb1") };
    QTest::newRow("linuxfb on KMS")
        << QByteArray("linuxfb") << QByteArray() << QByteArray("1") << QByteArray() << kms;
    QTest::newRow("another platform")
        << QByteArray("vnc") << QByteArray() << QByteArray() << QByteArray() << QStringList {};
}

void TestSceneGraphChoice::displayNeed()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, integration);
    QFETCH(QByteArray, drm);
    QFETCH(QByteArray, display);
    QFETCH(QStringList, devices);
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("QT_QPA_PLATFORM", platform);
    set("QT_QPA_EGLFS_INTEGRATION", integration);
    set("QT_QPA_FB_DRM", drm);
    set("DISPLAY", display);
    qunsetenv("WAYLAND_DISPLAY");
    const PlatformChoice::DisplayNeed need = PlatformChoice::displayNeed();
    QCOMPARE(need.devices, devices);
    QCOMPARE(need.missing.isEmpty(), devices.isEmpty());
}

// The unit starts the shell again every 2 s: a missing display is said once per boot, and a
// present one lets the shell start.
void TestSceneGraphChoice::missingDisplayOncePerBoot()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString fb = runtime.filePath(QStringLiteral("fb0"));
    qputenv("QT_QPA_PLATFORM", QByteArray("linuxfb:fb=") + QFile::encodeName(fb));
    qunsetenv("QT_QPA_FB_DRM");
    qputenv("RUNTIME_DIRECTORY", QFile::encodeName(runtime.path()));
    qputenv("TAVRA_DISPLAY_WAIT", "0");
    QSignalSpy printed(Diagnostics::instance(), &Diagnostics::printed);
    for (int start = 0; start < 3; ++start)
        QVERIFY(!PlatformChoice::awaitDisplay());
    QCOMPARE(printed.size(), 1);
    QVERIFY(printed.first().first().toString().startsWith(
        QStringLiteral("No display: no framebuffer ") + fb));

    QFile device(fb);
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    QVERIFY(PlatformChoice::awaitDisplay());
    QCOMPARE(printed.size(), 1);
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("RUNTIME_DIRECTORY");
}

// The choice is process-wide: each of these runs in a process of its own.
void TestSceneGraphChoice::softwareWithoutGpu()
{
    // Called without a root, this looks at the machine the test runs on, whose hardware the test
    // cannot change.
    if (SceneGraphChoice::hasHardwareRendering())
        QSKIP("this machine renders in hardware: the software choice cannot be seen here");
    // A value inherited from the caller's environment would override the choice under test.
    qunsetenv("QT_QUICK_BACKEND");
    SceneGraphChoice::apply();
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

void TestSceneGraphChoice::settingOverrides()
{
    qputenv("QT_QUICK_BACKEND", "opengl");
    SceneGraphChoice::apply();
    // On a machine without a GPU the same call would give "software", so there this shows that the
    // variable wins.
    QVERIFY(QQuickWindow::sceneGraphBackend() != QStringLiteral("software"));
}

// A QCoreApplication is enough: no window is opened, so the test needs no display or platform
// plugin.
QTEST_GUILESS_MAIN(TestSceneGraphChoice)
#include "tst_scenegraphchoice.moc"
