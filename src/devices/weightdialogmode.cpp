/*
 * Turns a scale reading into a dialog mode, a mode into its colour and wording, and a weight and
 * its unit into text, all without shared state.
 */
#include "weightdialogmode.h"

WeightDialogueProperties weightDialogueProperties(weightDialogMode mode)
{
    // Without a default label, compilers that check enum switches can report a mode that has no
    // row.
    switch (mode) {
    case weightDialogMode::Measuring:
        return { QColor::fromRgba(0xFFFF8A00), QStringLiteral("Measuring"),
            QStringLiteral("Continue standing on the scale") };
    case weightDialogMode::InvalidContact:
        return { QColor::fromRgba(0xFFFF0000), QStringLiteral("Invalid Contact"),
            QStringLiteral("Place both feet directly on the electrodes") };
    case weightDialogMode::Disconnected:
        return { QColor::fromRgba(0xFF757575), QStringLiteral("Scale Disconnected"),
            QStringLiteral("The scale disconnected before the reading was complete") };
    case weightDialogMode::Incomplete:
        return { QColor::fromRgba(0xFFFF8A00), QStringLiteral("Reading Incomplete"),
            QStringLiteral("Step on the scale again and stay on until the dots are full") };
    case weightDialogMode::Complete:
        break;
    }
    return { QColor::fromRgba(0xFF6BD301), QStringLiteral("Reading Complete"), QString() };
}

weightDialogMode weightDialogModeFor(const ScaleDataValue &data)
{
    // Completeness is tested before contact, so a finished reading that still carries the invalid
    // contact code shows Complete. With isComplete set but inProgress false, the next test gives
    // Measuring.
    if (data.inProgress && data.isComplete)
        return weightDialogMode::Complete;
    if (!data.inProgress)
        return weightDialogMode::Measuring;
    if (data.contactCode == ScaleDataValue::invalidContact)
        return weightDialogMode::InvalidContact;
    return weightDialogMode::Measuring;
}

QString weightUnitText(quint32 unitCode)
{
    switch (unitCode) {
    case 0:
        return QStringLiteral("Lbs");
    case 1:
        return QStringLiteral("Kg");
    default:
        return QStringLiteral("??");
    }
}

QString weightText(double weight)
{
    // Format 'f' never switches to an exponent, and QString::number ignores the locale: 80 gives
    // "80.00".
    return QString::number(weight, 'f', 2);
}
