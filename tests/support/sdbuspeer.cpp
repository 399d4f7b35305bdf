/*
 * Runs an sd-bus server on one end of a socket pair and feeds it hand-written bytes from the
 * other. The constructor prepares the bus, a message filter and the handshake; exchange then
 * writes the message under test, followed by a sentinel signal, and processes the bus until the
 * filter has seen the sentinel. The stream keeps its order, so a sentinel with nothing before it
 * means that sd-bus dropped the message.
 */
#include "sdbuspeer.h"

#include "rawpeer.h"

#include <QDeadlineTimer>

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SdBusPeer::SdBusPeer()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    m_raw = fds[1];
    sd_id128_t id;
    if (sd_id128_randomize(&id) < 0 || sd_bus_new(&m_bus) < 0
        || sd_bus_set_fd(m_bus, fds[0], fds[0]) < 0 || sd_bus_set_server(m_bus, 1, id) < 0
        || sd_bus_set_anonymous(m_bus, 1) < 0
        || sd_bus_add_filter(
               m_bus, &m_filter,
               [](sd_bus_message *m, void *self, sd_bus_error *) {
                   auto *peer = static_cast<SdBusPeer *>(self);
                   // Of the messages before the sentinel only the first is kept, with a reference
                   // of its own so that it outlives this callback.
                   if (sd_bus_message_has_signature(m, "") > 0 && sd_bus_message_get_path(m)
                       && std::strcmp(sd_bus_message_get_path(m), "/sentinel") == 0)
                       peer->m_sentinelSeen = true;
                   else if (!peer->m_sentinelSeen && !peer->m_received)
                       peer->m_received = sd_bus_message_ref(m);
                   // A positive result marks the message as handled, so sd-bus passes it to no
                   // other handler.
                   return 1;
               },
               this)
            < 0
        || sd_bus_start(m_bus) < 0) {
        m_bus = sd_bus_flush_close_unref(m_bus);
        return;
    }
    // EXTERNAL with our uid, no NEGOTIATE_UNIX_FD, and BEGIN at once (the protocol allows it).
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\nBEGIN\r\n";
    if (::write(m_raw, hello.constData(), size_t(hello.size())) != hello.size())
        m_bus = sd_bus_flush_close_unref(m_bus);
}

SdBusPeer::~SdBusPeer()
{
    sd_bus_message_unref(m_received);
    sd_bus_slot_unref(m_filter);
    sd_bus_flush_close_unref(m_bus);
    if (m_raw >= 0)
        ::close(m_raw);
}

bool SdBusPeer::pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!m_sentinelSeen && !deadline.hasExpired()) {
        // Whatever the near end says (the OK of the authentication) is of no interest.
        char sink[4096];
        while (::read(m_raw, sink, sizeof sink) > 0) { }
        const int r = sd_bus_process(m_bus, nullptr);
        if (r < 0)
            return false;
        // Nothing was left to process. The wait is in microseconds, so the deadline is looked at
        // again after 5 ms at the latest.
        if (r == 0)
            sd_bus_wait(m_bus, 5000);
    }
    return m_sentinelSeen;
}

bool SdBusPeer::write(const QByteArray &bytes, int ms)
{
    QDeadlineTimer deadline(ms);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(m_raw, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EAGAIN && !deadline.hasExpired()) {
            // The near end reads only while it is processed.
            if (sd_bus_process(m_bus, nullptr) < 0)
                return false;
            sd_bus_wait(m_bus, 1000);
        } else {
            return false;
        }
    }
    return true;
}

sd_bus_message *SdBusPeer::exchange(const QByteArray &message, int ms, bool *broken)
{
    *broken = true;
    if (!isReady())
        return nullptr;
    // An exchange that failed after its message had arrived leaves a reference here.
    sd_bus_message_unref(m_received);
    m_received = nullptr;
    m_sentinelSeen = false;
    const QByteArray sentinel = RawPeer::signalMessage(
        ++m_serial, "/sentinel", "com.Tavra.Sentinel", "Sentinel", QByteArray(), QByteArray());
    // Each of the three steps has its own deadline, so a call can take about three times `ms`.
    if (!write(message, ms) || !write(sentinel, ms) || !pump(ms))
        return nullptr;
    *broken = false;
    sd_bus_message *received = m_received;
    // The reference now belongs to the caller; clearing the field keeps the destructor from
    // releasing it too.
    m_received = nullptr;
    return received;
}
