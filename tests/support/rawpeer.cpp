/*
 * Sets up a D-Bus connection whose two ends live in one process and sends hand-built signals into
 * it. The constructor listens with a QDBusServer on a socket in a temporary directory, connects a
 * plain socket to it, writes the handshake and runs the event loop until the server hands over its
 * connection. After that, sendSignal writes the bytes that signalMessage lays out with WireWriter.
 * While it waits for the near end, the code keeps the event loop turning.
 */
#include "rawpeer.h"

#include "wirewriter.h"

#include <QCoreApplication>
#include <QDBusServer>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

RawPeer::RawPeer()
{
    const QString path = m_dir.filePath(QStringLiteral("peer"));
    m_server = std::make_unique<QDBusServer>(QStringLiteral("unix:path=") + path);
    connect(m_server.get(), &QDBusServer::newConnection, this,
        [this](const QDBusConnection &c) { m_connection = c; });

    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    std::memcpy(address.sun_path, encoded.constData(),
        std::min<size_t>(size_t(encoded.size()), sizeof address.sun_path - 1));
    // On failure m_socket goes back to -1, so isReady and sendSignal return false and the
    // destructor does not close the descriptor again.
    if (::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    // EXTERNAL with our uid, no NEGOTIATE_UNIX_FD, and BEGIN at once (the protocol allows it).
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    // The protocol wants a zero byte before the first command. The uid is sent as the hex of its
    // decimal digits: 1000 becomes 31303030.
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\nBEGIN\r\n";
    if (::write(m_socket, hello.constData(), size_t(hello.size())) != hello.size()) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    ::fcntl(m_socket, F_SETFL, O_NONBLOCK);
    QDeadlineTimer deadline(10000);
    while (!m_connection.isConnected() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

RawPeer::~RawPeer()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_connection.isConnected())
        QDBusConnection::disconnectFromPeer(m_connection.name());
}

bool RawPeer::sendSignal(const QByteArray &path, const QByteArray &interface,
    const QByteArray &member, const QByteArray &signature, const QByteArray &body)
{
    if (m_socket < 0)
        return false;
    // Whatever the server said (the OK of the authentication) is of no interest.
    char sink[4096];
    // The socket is non-blocking by now, so read returns -1 once nothing is left and the loop
    // ends.
    while (::read(m_socket, sink, sizeof sink) > 0) { }

    // Raised before use, so the first message carries 1: D-Bus does not allow serial 0.
    const QByteArray message = signalMessage(++m_serial, path, interface, member, signature, body);
    qsizetype sent = 0;
    QDeadlineTimer deadline(10000);
    while (sent < message.size()) {
        const ssize_t n
            = ::write(m_socket, message.constData() + sent, size_t(message.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EAGAIN && !deadline.hasExpired()) {
            // The near end reads only while the event loop runs.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            return false;
        }
    }
    return true;
}

QByteArray RawPeer::signalMessage(quint32 serial, const QByteArray &path,
    const QByteArray &interface, const QByteArray &member, const QByteArray &signature,
    const QByteArray &body)
{
    WireWriter w;
    w.byte('l');
    w.byte(4); // signal
    w.byte(0);
    w.byte(1);
    w.uint32(quint32(body.size()));
    w.uint32(serial);
    const auto fields = w.beginArray(8);
    auto field = [&w](quint8 code, const char *type, const QByteArray &value) {
        w.align(8);
        w.byte(code);
        w.signature(type);
        if (type[0] == 'g')
            w.signature(value);
        else
            w.string(value);
    };
    field(1, "o", path);
    field(2, "s", interface);
    field(3, "s", member);
    // A message without field 8 has an empty body by definition, so an empty signature goes with
    // an empty body.
    if (!signature.isEmpty())
        field(8, "g", signature);
    w.endArray(fields);
    w.align(8);
    return w.data + body;
}
