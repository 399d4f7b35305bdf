#pragma once

#include "connectivityrecords.h"

#include <QColor>
#include <QString>

// `weightDialogMode`: what the measuring dialog tells the user. Two ends without a complete
// reading, where no reading shows: `Disconnected`, the scale was lost; `Incomplete`, the scale
// stayed connected but stopped measuring (idle: the user stepped off too early).
enum class weightDialogMode { Measuring, InvalidContact, Complete, Disconnected, Incomplete };

// One row of `weightDialogueProperties`.
struct WeightDialogueProperties
{
    QColor color;
    QString heading;
    QString text;
};

WeightDialogueProperties weightDialogueProperties(weightDialogMode mode);

// The mode a reading shows: complete only while both in progress and complete; invalid contact
// only during a reading that is not complete; everything else is still measuring.
weightDialogMode weightDialogModeFor(const ScaleDataValue &data);

// "Lbs" for 0, "Kg" for 1, "??" for any other unit code.
QString weightUnitText(quint32 unitCode);
// Fixed point with exactly two decimals (72.456 -> "72.46").
QString weightText(double weight);
