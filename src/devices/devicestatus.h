#pragma once

#include <QString>
#include <QtGlobal>

// Health states of the two devices as the connectivity manager numbers them on the wire (the
// position in these lists). A value past the end is not part of the interface: it decodes to
// `unknown`, which the indicators show as a warning and the devices page as not paired.
enum class scaleStatus : quint8 {
    unint,
    idle,
    deviceLost,
    transmitting,
    unpaired,
    paired,
    unknown
};

enum class biosensorStatus : quint8 {
    connected,
    pairing,
    disconnecting,
    transmitting,
    idle,
    reconnecting,
    unpaired,
    paired,
    deviceLost,
    unknown
};

scaleStatus decodeScaleStatus(quint32 wire);
biosensorStatus decodeBiosensorStatus(quint32 wire);

// "scaleStatus.transmitting", "biosensorStatus.connected", ...
QString toText(scaleStatus status);
QString toText(biosensorStatus status);
