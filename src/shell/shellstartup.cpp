#include "shellstartup.h"

#include "deviceconfig.h"
#include "diagnostics.h"
#include "nmclient.h"
#include "panelconsole.h"
#include "platformchoice.h"
#include "preferencesstore.h"
#include "scenegraphchoice.h"
#include "startupprobe.h"
#include "timesyncwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QThreadPool>

#include <memory>

namespace {

bool isDevicePlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("eglfs") || platform == QLatin1String("linuxfb")
        || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

namespace ShellStartup {

void preparePanel()
{
    PanelConsole::takeOver();
    PlatformChoice::apply();
    SceneGraphChoice::apply();
}

void setUpInputMethod()
{
    // The Wi-Fi password sheet types through Qt's on-screen keyboard, drawn inside the sheet (no
    // keyboard window of its own).
    if (!qEnvironmentVariableIsSet("QT_IM_MODULE"))
        qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
    // The keyboard's input context copies the default locale when the application object makes
    // it, so the locale is set first; without it a device with no LANG shows British English.
    const QLocale locale(DeviceConfig::localeName());
    if (locale.language() == QLocale::C)
        Diagnostics::line(QStringLiteral("Device locale %1 is unknown; using en_US")
                              .arg(DeviceConfig::localeName()));
    QLocale::setDefault(locale.language() == QLocale::C
            ? QLocale(QLocale::English, QLocale::UnitedStates)
            : locale);
}

void setUpApplication()
{
    QGuiApplication::setApplicationName(QStringLiteral("tavra-shell"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavra Shell"));
}

void readFontsAside()
{
    // The font database (fontconfig's configuration and the list of installed fonts) is a good
    // share of a start on a slow board, and the first text needs it. It is one for the whole
    // process, so a thread of its own reads it while the QML types load (and this thread waits
    // for them); the first text then finds it ready.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}

void startServices()
{
    // 1. The path provider and the preferences store. The file itself is read on first use.
    PreferencesStore::instance();
    // The device configuration is read now, so a missing or unreadable file is reported at start.
    DeviceConfig::instance();
    startupPhase("config");
    // Whether the clock is synchronised decides how due dates written now are kept; dates noted
    // by an earlier run are corrected for a clock step since. The question itself waits for the
    // first frame (showRootWindow).
    TimeSyncWatch::instance();
    startupPhase("clock");

    // 2. The NetworkManager client starts connecting: GLib's thread pool opens and authenticates
    // its bus connection while the root object loads. awaitNetworkManager() finishes it.
    NmClient::instance()->connectAsync();
}

void awaitNetworkManager()
{
    // 2, continued: awaited before anything is shown, so every screen may rely on its local
    // copy. The device must still serve the user without it, so the wait is bounded and libnm
    // keeps following NetworkManager in the background.
    switch (NmClient::instance()->connectAndWait(5000)) {
    case NmClient::ConnectResult::Connected:
        break;
    case NmClient::ConnectResult::NotRunning:
        Diagnostics::line(QStringLiteral(
            "NetworkManager is not running; starting without networking and waiting for it"));
        break;
    case NmClient::ConnectResult::TimedOut:
        Diagnostics::line(QStringLiteral("NetworkManager did not answer within 5 s; starting "
                                         "without networking and still connecting"));
        break;
    case NmClient::ConnectResult::Failed:
        Diagnostics::line(
            QStringLiteral("NetworkManager client could not start; starting without networking "
                           "and trying again"));
        break;
    }
}

QQuickWindow *loadRootWindow(QQmlApplicationEngine &engine)
{
    // 3. The root object.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QUrl url(QStringLiteral("qrc:/qt/qml/Tavra/Shell/Main.qml"));
    // Its types and imports (module plugins included) load on the engine's loader thread while
    // this thread runs its event loop, so the NetworkManager client's connect, which advances
    // only in that loop, goes on meanwhile.
    QQmlComponent root(&engine);
    root.loadUrl(url, QQmlComponent::Asynchronous);
    if (root.isLoading()) {
        QEventLoop loop;
        QObject::connect(&root, &QQmlComponent::statusChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    startupPhase("types");
    QObject *object = root.isReady() ? root.beginCreate(engine.rootContext()) : nullptr;
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        for (const QQmlError &error : root.errors())
            qWarning().noquote() << error.toString();
        delete object;
        Diagnostics::line(QStringLiteral("The root window could not be created"));
        return nullptr;
    }
    // The content item takes the window's size only once the window is shown. Sized now, before
    // the objects complete, every text is laid out once, at the size it is shown at; otherwise
    // the whole scene is laid out at 0x0 first (each text at a default font size, a font of its
    // own to load) and again when the window appears.
    if (isDevicePlatform() && window->screen())
        window->setGeometry(window->screen()->geometry());
    window->contentItem()->setSize(window->size());
    root.completeCreate();
    // As the engine's own root objects are: gone before the engine, when the event loop ends.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, window,
        [window] { delete window; });
    return window;
}

void showRootWindow(QQuickWindow *window)
{
    // Whether the clock is synchronised is asked once the user sees the first frame: its answer
    // changes only how due dates are kept, and the service it activates would otherwise start
    // while the shell does.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first
        = QObject::connect(window, &QQuickWindow::frameSwapped, TimeSyncWatch::instance(), [first] {
              QObject::disconnect(*first);
              TimeSyncWatch::instance()->ask();
          });
    if (isDevicePlatform())
        window->showFullScreen();
    else
        window->show();
}

} // namespace ShellStartup
