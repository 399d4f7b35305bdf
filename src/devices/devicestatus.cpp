/*
 * Maps wire numbers to status values and those to text. The name tables follow the enum order and
 * their sizes also bound the decoding, so a new state has to go into both at the same position,
 * before unknown.
 */
#include "devicestatus.h"

#include <array>

namespace {

constexpr std::array<const char *, 6> scaleNames { "unint", "idle", "deviceLost", "transmitting",
    "unpaired", "paired" };
constexpr std::array<const char *, 9> biosensorNames { "connected", "pairing", "disconnecting",
    "transmitting", "idle", "reconnecting", "unpaired", "paired", "deviceLost" };

} // namespace

scaleStatus decodeScaleStatus(quint32 wire)
{
    // The range check runs on all 32 bits: cast to quint8 first, 256 would become 0 and read as
    // unint.
    return wire < scaleNames.size() ? scaleStatus(wire) : scaleStatus::unknown;
}

biosensorStatus decodeBiosensorStatus(quint32 wire)
{
    return wire < biosensorNames.size() ? biosensorStatus(wire) : biosensorStatus::unknown;
}

QString toText(scaleStatus status)
{
    const auto i = size_t(status);
    return QStringLiteral("scaleStatus.")
        + QLatin1String(i < scaleNames.size() ? scaleNames[i] : "unknown");
}

QString toText(biosensorStatus status)
{
    const auto i = size_t(status);
    return QStringLiteral("biosensorStatus.")
        + QLatin1String(i < biosensorNames.size() ? biosensorNames[i] : "unknown");
}
