/*
 * Builds the light scheme as a map from role name to colour, for QML to read through the
 * lightScheme property of Theme.
 */
#include "theme.h"

// The map is built anew on each call. Its keys are spelled like the colour properties of Theme.
QVariantMap Theme::lightScheme() const
{
    // Tertiary is not set in the light scheme.
    return {
        { QStringLiteral("primary"), QColor(0xFFE6E6E6) },
        { QStringLiteral("onPrimary"), QColor(0xFFD4D4D4) },
        { QStringLiteral("secondary"), QColor(0xFFE6E6E6) },
        { QStringLiteral("onSecondary"), QColor(0xFFE6E6E6) },
        { QStringLiteral("error"), QColor(0xFFE9E9E9) },
        { QStringLiteral("onError"), QColor(0xFFE9E9E9) },
        { QStringLiteral("background"), QColor(0xFFE9E9E9) },
        { QStringLiteral("onBackground"), QColor(0xFF2F2F2F) },
        { QStringLiteral("surface"), QColor(0xFFE6E6E6) },
        { QStringLiteral("onSurface"), QColor(0xFFE6E6E6) },
    };
}
