#pragma once

#include <QObject>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

typedef struct _NMClient NMClient;

// `nmClient`: the NetworkManager client. libnm keeps a local copy of NetworkManager's objects and
// properties (kept current by its signals), so reads cost no bus call. Its callbacks arrive on the
// UI thread because Qt's event loop runs GLib's main context. Once made, the one client follows
// NetworkManager leaving and coming back; a connect that fails (no system bus yet) is tried again
// with a growing pause until it succeeds.
class NmClient : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NmClient)
    QML_SINGLETON
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    enum class ConnectResult { Connected, NotRunning, Failed, TimedOut };

    static NmClient *instance();
    static NmClient *create(QQmlEngine *, QJSEngine *);

    // Starts the asynchronous connect (once). `ready` turns true when the client knows all objects.
    void connectAsync();
    // Start-up helper: connects (or goes on with a connect already started) and waits at most
    // timeoutMs in a local event loop.
    ConnectResult connectAndWait(int timeoutMs);

    bool isReady() const { return m_client != nullptr; }
    // NetworkManager owns its bus name right now (libnm follows it appearing and vanishing).
    bool isRunning() const;
    // NetworkManager's "State"; 0 (unknown) until the client is ready.
    uint managerState() const;
    NMClient *client() const { return m_client; }

signals:
    void readyChanged();
    void runningChanged();
    // NetworkManager's "State" changed (libnm's notify::state; also when it left or came back).
    void managerStateChanged();
    void connectFailed(const QString &error);

private:
    friend struct NmClientCallbacks;
    explicit NmClient(QObject *parent = nullptr);
    void connected(NMClient *client);
    void failed(const QString &error);
    void retry();

    NMClient *m_client = nullptr;
    bool m_connecting = false;
    QString m_lastError;
    int m_retryDelayMs = 0;
    bool m_retryPending = false;
};
