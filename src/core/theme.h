#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <qqmlintegration.h>

// Colour roles of the dark scheme, which is always in effect; the light scheme is kept beside
// it because the root object holds both.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    Q_PROPERTY(QColor card MEMBER card CONSTANT)
    Q_PROPERTY(QColor cardPressed MEMBER cardPressed CONSTANT)
    Q_PROPERTY(QColor cardBorder MEMBER cardBorder CONSTANT)
    Q_PROPERTY(QColor onCard MEMBER onCard CONSTANT)
    Q_PROPERTY(QColor sheet MEMBER sheet CONSTANT)
    Q_PROPERTY(QColor onSheet MEMBER onSheet CONSTANT)
    Q_PROPERTY(QColor fieldBorder MEMBER fieldBorder CONSTANT)
    Q_PROPERTY(QColor errorText MEMBER errorText CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor dangerPressed MEMBER dangerPressed CONSTANT)
    Q_PROPERTY(QColor attention MEMBER attention CONSTANT)
    Q_PROPERTY(QColor attentionFill MEMBER attentionFill CONSTANT)
    Q_PROPERTY(QColor running MEMBER running CONSTANT)
    Q_PROPERTY(QColor confirmed MEMBER confirmed CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor lockScrim MEMBER lockScrim CONSTANT)
    Q_PROPERTY(QColor snackBar MEMBER snackBar CONSTANT)
    Q_PROPERTY(QColor segmentTrack MEMBER segmentTrack CONSTANT)
    Q_PROPERTY(QColor keyboardBand MEMBER keyboardBand CONSTANT)
    Q_PROPERTY(QColor keyPressed MEMBER keyPressed CONSTANT)
    Q_PROPERTY(QColor keyBorder MEMBER keyBorder CONSTANT)
    Q_PROPERTY(QColor choiceFace MEMBER choiceFace CONSTANT)
    Q_PROPERTY(QColor onChoice MEMBER onChoice CONSTANT)
    Q_PROPERTY(QColor unlit MEMBER unlit CONSTANT)
    Q_PROPERTY(QColor dotUnlit MEMBER dotUnlit CONSTANT)
    Q_PROPERTY(QVariantMap lightScheme READ lightScheme CONSTANT)
    Q_PROPERTY(bool dark READ dark CONSTANT)
public:
    explicit Theme(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // Fixed, to match the members below, which hold the dark colours. A scheme that could change
    // at run time would need notify signals on these properties, or QML bindings would keep the
    // old colours.
    bool dark() const { return true; }
    QVariantMap lightScheme() const;

    const QColor primary { 0xFF3F3F3F };
    const QColor onPrimary { 0xFF474747 };
    const QColor secondary { 0xFF474747 };
    // Values are written as AARRGGBB: here red is 0x0E, green 0xA8 and blue 0xE2.
    const QColor onSecondary { 0xFF0EA8E2 };
    const QColor tertiary { 0xFF999999 };
    const QColor error { 0xFF2F2F2F };
    const QColor onError { 0xFF2F2F2F };
    const QColor background { 0xFF2F2F2F };
    const QColor onBackground { 0xFFFFFFFF };
    const QColor surface { 0xFF3F3F3F };
    const QColor onSurface { 0xFF3F3F3F };

    // The shell's own roles, named by what they colour; the dark scheme only, as it is the one
    // in effect.
    // Secondary text and inactive marks on the dark background (the meridiem, a weight,
    // "Inactive").
    const QColor muted { 0xFF626262 };
    // Light rows, buttons and cards on the pages, and their pressed look and edge.
    const QColor card { 0xFFEAEAEA };
    const QColor cardPressed { 0xFFD8D8D8 };
    const QColor cardBorder { 0xFFD1D1D1 };
    // Text and icons on a card.
    const QColor onCard { 0xFF626262 };
    // Light sheets and dialogs, their text fields, the lock screen's keys, the chosen tab.
    const QColor sheet { 0xFFFFFFFF };
    const QColor onSheet { 0xFF000000 };
    // A text field's edge while it has no focus (with focus: onSecondary).
    const QColor fieldBorder { 0xFF9E9E9E };
    // A refused entry said on a sheet.
    const QColor errorText { 0xFFFF0000 };
    // Text and symbols on a coloured fill: the accent, danger, running and status colours.
    const QColor onAccent { 0xFFFFFFFF };
    // The button that ends something (disconnect), and pressed.
    const QColor danger { 0xFFFF4949 };
    const QColor dangerPressed { 0xFFE04040 };
    // What waits for the user: a protocol to start, a lasting notice (and its fill).
    const QColor attention { 0xFFF5B100 };
    const QColor attentionFill { 0xFF3A2A00 };
    // A protocol under way.
    const QColor running { 0xFF6CD402 };
    // A value the device holds (the about page's check marks).
    const QColor confirmed { 0xFF4CAF50 };
    // The dimmed backdrop behind a modal popup; the lock screen's darker one (QColor(QRgb) would
    // drop the alpha, hence fromRgba).
    const QColor scrim = QColor::fromRgba(0x8A000000);
    const QColor lockScrim = QColor::fromRgba(0xCC000000);
    // A snack bar's fill (its text is onBackground).
    const QColor snackBar { 0xFF323232 };
    // The track behind the Wi-Fi page's tabs.
    const QColor segmentTrack { 0xFFD9D9D9 };
    // The band the on-screen keyboard rises into under the password sheet.
    const QColor keyboardBand { 0xFF121212 };
    // A lock screen key while pressed, and every key's edge.
    const QColor keyPressed { 0xFFD0D0D0 };
    const QColor keyBorder = QColor::fromRgba(0x61000000);
    // An answer tile's face, and a text answer's label while not chosen.
    const QColor choiceFace { 0xFFE4E4E4 };
    const QColor onChoice { 0xFF3F3F3F };
    // The survey's page arrows and Next while they cannot be used.
    const QColor unlit { 0xFFE5E5E5 };
    // The weigh-in's dots not yet reached.
    const QColor dotUnlit { 0xFFC4C4C4 };
};
