/*
 * Owns the single libnm client and turns its GLib callbacks into Qt signals. connectAsync starts a
 * connect whose result comes back through initDone, which goes on to connected or failed. A
 * failure schedules retry, which calls connectAsync again, so at most one attempt or one pending
 * retry exists at a time. connectAndWait runs the same path but blocks its caller in a local event
 * loop until a result or the timeout.
 */
#include <NetworkManager.h>
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmclient.h"

#include "diagnostics.h"

#include <QEventLoop>
#include <QJSEngine>
#include <QTimer>

NmClient *NmClient::instance()
{
    // Made on first use and kept for the rest of the run, since the GLib callbacks hold a raw
    // pointer to it.
    static NmClient *client = new NmClient;
    return client;
}

NmClient *NmClient::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could claim the shared instance and delete it while C++ code
    // still uses it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

NmClient::NmClient(QObject *parent)
    : QObject(parent)
{ }

namespace {
// Pauses between connect attempts after a failure: from 1 s, doubling, at most 30 s.
constexpr int firstRetryMs = 1000;
constexpr int maxRetryMs = 30000;
} // namespace

// GLib's callbacks with their real parameter types (no cast of the function type).
struct NmClientCallbacks
{
    static void initDone(GObject *, GAsyncResult *result, gpointer self)
    {
        auto *that = static_cast<NmClient *>(self);
        GError *error = nullptr;
        NMClient *client = nm_client_new_finish(result, &error);
        // Cleared before either branch: connectAsync returns early while it is set, so a retry
        // would do nothing, and connectAndWait would report a failure as a timeout.
        that->m_connecting = false;
        if (client) {
            that->connected(client);
            return;
        }
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        // Freed only after the message has been copied; it also accepts a null error.
        g_clear_error(&error);
        that->failed(text);
    }

    static void runningChanged(GObject *, GParamSpec *, gpointer self)
    {
        auto *that = static_cast<NmClient *>(self);
        Diagnostics::line(that->isRunning() ? QStringLiteral("NetworkManager is running")
                                            : QStringLiteral("NetworkManager has left the bus"));
        emit that->runningChanged();
        emit that->managerStateChanged();
    }

    static void stateChanged(GObject *, GParamSpec *, gpointer self)
    {
        emit static_cast<NmClient *>(self)->managerStateChanged();
    }
};

void NmClient::connectAsync()
{
    if (m_client || m_connecting)
        return;
    m_connecting = true;
    nm_client_new_async(nullptr, &NmClientCallbacks::initDone, this);
}

void NmClient::connected(NMClient *client)
{
    // Set before the signals go out, so that slots already see a ready client and its state.
    m_client = client;
    m_retryDelayMs = 0;
    if (!m_lastError.isEmpty())
        Diagnostics::line(QStringLiteral("NetworkManager client started"));
    m_lastError.clear();
    // The typed pointer lets the compiler check the handler's signature, which G_CALLBACK would
    // cast away.
    void (*const notify)(GObject *, GParamSpec *, gpointer) = &NmClientCallbacks::runningChanged;
    g_signal_connect(client, "notify::" NM_CLIENT_NM_RUNNING, G_CALLBACK(notify), this);
    void (*const state)(GObject *, GParamSpec *, gpointer) = &NmClientCallbacks::stateChanged;
    g_signal_connect(client, "notify::" NM_CLIENT_STATE, G_CALLBACK(state), this);
    emit readyChanged();
    emit runningChanged();
    emit managerStateChanged();
}

void NmClient::failed(const QString &error)
{
    // One line per distinct failure, not one per attempt.
    if (error != m_lastError)
        Diagnostics::line(QStringLiteral("NetworkManager client failed to start: ") + error);
    m_lastError = error;
    // Successive failures wait 1, 2, 4, 8 and 16 s, then 30 s, because 32 s is over the limit. A
    // successful connect resets the delay to 0.
    m_retryDelayMs = m_retryDelayMs == 0 ? firstRetryMs : qMin(m_retryDelayMs * 2, maxRetryMs);
    m_retryPending = true;
    QTimer::singleShot(m_retryDelayMs, this, &NmClient::retry);
    emit connectFailed(error);
}

void NmClient::retry()
{
    m_retryPending = false;
    connectAsync();
}

bool NmClient::isRunning() const
{
    return m_client && nm_client_get_nm_running(m_client);
}

uint NmClient::managerState() const
{
    return m_client ? uint(nm_client_get_state(m_client)) : 0u;
}

NmClient::ConnectResult NmClient::connectAndWait(int timeoutMs)
{
    // A connect started earlier that has already failed waits for its retry: another attempt now
    // would start a second chain of retries.
    if (m_retryPending)
        return ConnectResult::Failed;
    connectAsync();
    // The result is delivered through the event loop, so it cannot arrive between starting the
    // connect and entering the loop below.
    if (!m_client) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &NmClient::readyChanged, &loop, &QEventLoop::quit);
        connect(this, &NmClient::connectFailed, &loop, &QEventLoop::quit);
        timeout.start(timeoutMs);
        loop.exec();
    }
    // A timeout only ends the wait: the connect is still under way and can yet succeed, announced
    // by readyChanged.
    if (!m_client)
        return m_connecting ? ConnectResult::TimedOut : ConnectResult::Failed;
    return isRunning() ? ConnectResult::Connected : ConnectResult::NotRunning;
}
