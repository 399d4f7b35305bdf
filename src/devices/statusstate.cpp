/*
 * Gives each indicator state its opaque disc colour and its enum key as text.
 */
#include "statusstate.h"

#include <QMetaEnum>

QColor StatusState::colorOf(Value state)
{
    switch (state) {
    case Good:
        return QColor::fromRgba(0xFF33C600);
    case Warning:
        return QColor::fromRgba(0xFFF5B100);
    case Error:
        return QColor::fromRgba(0xFFE40000);
    case Empty:
        break;
    }
    // Grey serves Empty and also any out-of-range number that color(int) casts to Value.
    return QColor::fromRgba(0xFF474747);
}

QString StatusState::name(Value state)
{
    return QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(state));
}
