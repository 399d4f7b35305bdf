#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstring>
#include <utility>

// Writes D-Bus wire format (little endian) by hand, for messages QtDBus itself would never send.
class WireWriter
{
public:
    QByteArray data;

    void align(int n)
    {
        while (data.size() % n)
            data.append('\0');
    }
    void byte(quint8 v) { data.append(char(v)); }
    void uint16(quint16 v) { put(v, 2); }
    void uint32(quint32 v) { put(v, 4); }
    void uint64(quint64 v) { put(v, 8); }
    void real(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        uint64(bits);
    }
    // "s" and "o"
    void string(const QByteArray &s)
    {
        uint32(quint32(s.size()));
        data.append(s);
        data.append('\0');
    }
    // "g"
    void signature(const QByteArray &s)
    {
        byte(quint8(s.size()));
        data.append(s);
        data.append('\0');
    }
    // Returns what endArray needs; elementAlignment is 8 for structures and dict entries.
    std::pair<qsizetype, qsizetype> beginArray(int elementAlignment)
    {
        align(4);
        const qsizetype lengthAt = data.size();
        uint32(0);
        align(elementAlignment);
        return { lengthAt, data.size() };
    }
    void endArray(std::pair<qsizetype, qsizetype> token)
    {
        qToLittleEndian(quint32(data.size() - token.second), data.data() + token.first);
    }

private:
    template<typename T>
    void put(T v, int size)
    {
        align(size);
        char bytes[8];
        qToLittleEndian(v, bytes);
        data.append(bytes, size);
    }
};
