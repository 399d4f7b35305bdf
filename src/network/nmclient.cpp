#include <NetworkManager.h>
// libnm (GLib) before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmclient.h"

#include "diagnostics.h"

#include <QEventLoop>
#include <QJSEngine>
#include <QTimer>

NmClient *NmClient::instance()
{
    static NmClient *client = new NmClient;
    return client;
}

NmClient *NmClient::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

NmClient::NmClient(QObject *parent)
    : QObject(parent)
{ }

void NmClient::connectAsync()
{
    if (m_client || m_connecting)
        return;
    m_connecting = true;
    nm_client_new_async(
        nullptr, reinterpret_cast<GAsyncReadyCallback>(&NmClient::onInitDone), this);
}

void NmClient::onInitDone(void *, void *result, void *self)
{
    auto *that = static_cast<NmClient *>(self);
    GError *error = nullptr;
    NMClient *client = nm_client_new_finish(static_cast<GAsyncResult *>(result), &error);
    that->m_connecting = false;
    if (!client) {
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        Diagnostics::line(QStringLiteral("NetworkManager client failed to start: ") + text);
        emit that->connectFailed(text);
        return;
    }
    that->m_client = client;
    g_signal_connect(
        client, "notify::" NM_CLIENT_NM_RUNNING, G_CALLBACK(&NmClient::onRunningChanged), that);
    emit that->readyChanged();
    emit that->runningChanged();
}

void NmClient::onRunningChanged(void *, void *, void *self)
{
    auto *that = static_cast<NmClient *>(self);
    Diagnostics::line(that->isRunning() ? QStringLiteral("NetworkManager is running")
                                        : QStringLiteral("NetworkManager has left the bus"));
    emit that->runningChanged();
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
    connectAsync();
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
    if (!m_client)
        return m_connecting ? ConnectResult::TimedOut : ConnectResult::Failed;
    return isRunning() ? ConnectResult::Connected : ConnectResult::NotRunning;
}
