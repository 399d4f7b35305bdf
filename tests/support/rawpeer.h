#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTemporaryDir>
#include <memory>

class QDBusServer;

// A peer-to-peer D-Bus connection whose far end is a raw socket in this process: QtDBus serves
// the near end (connection()), the raw end sends hand-written messages. The raw end
// authenticates without asking for unix file descriptor passing, as a peer may.
class RawPeer : public QObject
{
    Q_OBJECT
public:
    RawPeer();
    ~RawPeer() override;

    bool isReady() const { return m_connection.isConnected() && m_socket >= 0; }
    QDBusConnection connection() const { return m_connection; }

    // Sends one signal; `body` is marshalled for `signature`. False when the socket is gone.
    bool sendSignal(const QByteArray &path, const QByteArray &interface, const QByteArray &member,
        const QByteArray &signature, const QByteArray &body);
    // The bytes of such a signal, with `serial` (also for other peers' raw ends).
    static QByteArray signalMessage(quint32 serial, const QByteArray &path,
        const QByteArray &interface, const QByteArray &member, const QByteArray &signature,
        const QByteArray &body);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QDBusServer> m_server;
    QDBusConnection m_connection { QString() };
    int m_socket = -1;
    quint32 m_serial = 0;
};
