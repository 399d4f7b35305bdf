#pragma once

#include <QByteArray>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// A peer-to-peer sd-bus connection whose far end is a raw socket in this process: sd-bus serves
// the near end, the raw end writes hand-written messages (RawPeer::signalMessage). The raw end
// authenticates without asking for unix file descriptor passing, as a peer may.
class SdBusPeer
{
public:
    SdBusPeer();
    ~SdBusPeer();
    SdBusPeer(const SdBusPeer &) = delete;
    SdBusPeer &operator=(const SdBusPeer &) = delete;

    bool isReady() const { return m_bus && m_raw >= 0; }

    // Writes `message` on the raw end, then a small signal of its own, and returns `message` as
    // the near end read it (a reference the caller unrefs): nullptr when the near end dropped it
    // (its own signal came first). `broken` is set when the near end failed or nothing came
    // within `ms`.
    sd_bus_message *exchange(const QByteArray &message, int ms, bool *broken);

private:
    bool pump(int ms);
    bool write(const QByteArray &bytes, int ms);

    sd_bus *m_bus = nullptr;
    sd_bus_slot *m_filter = nullptr;
    int m_raw = -1;
    sd_bus_message *m_received = nullptr;
    bool m_sentinelSeen = false;
    quint32 m_serial = 0x40000000;
};
