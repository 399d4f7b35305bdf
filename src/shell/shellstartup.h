#pragma once

class QQmlApplicationEngine;
class QQuickWindow;

// The start-up order, shared by the shell and its tour: the preferences store, then the
// NetworkManager client (awaited before the root object is shown; its connect runs while the root
// object loads), then the root object. Everything else comes into being on first use.
namespace ShellStartup {

// Before the application object: the panel's console taken over (cleared, in graphics mode), the
// platform plugin for the board's display, and the software scene graph where no GPU draws.
void preparePanel();
// Before the application object: Qt's on-screen keyboard as the input method, and the device's
// locale, which the keyboard takes its layout and space-bar label from.
void setUpInputMethod();
// After the application object: name and display name.
void setUpApplication();
// After the application object: the font database read on another thread, while start-up goes on.
void readFontsAside();
// Steps 1 and 2: the path provider and preferences store, then the NetworkManager client starts
// connecting.
void startServices();
// Step 3: loads the root window; nullptr (after one diagnostic line) when it cannot.
QQuickWindow *loadRootWindow(QQmlApplicationEngine &engine);
// Step 2 completed: waits (bounded) until the NetworkManager client has its local copy. Before
// showRootWindow.
void awaitNetworkManager();
// Full screen on a device, a desk-sized window elsewhere.
void showRootWindow(QQuickWindow *window);

} // namespace ShellStartup
