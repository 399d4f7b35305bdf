/*
 * Offers the application's colours to QML as a singleton. The dark colours are constant members
 * exposed as properties, and the light ones come as one map from lightScheme(). Since nothing
 * changes after construction, the properties are CONSTANT and have no change signals.
 */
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
};
