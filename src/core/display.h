#pragma once

#include <QObject>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

// The panel as the scene sees it: how far the whole picture is turned clockwise (the device
// setting "[display] rotation"), and what that asks of the window. The root window turns one item
// holding every screen, and Qt Quick Controls turns the popup overlay to the window's content
// orientation, so both are set from here and agree. Touch needs nothing: Qt Quick maps every
// point through the same turn.
class Display : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // 0, 90, 180 or 270.
    Q_PROPERTY(int rotation READ rotation CONSTANT)
    // A quarter turn lays the scene out on the panel's other side: 800x1280 becomes 1280x800.
    Q_PROPERTY(bool turned READ turned CONSTANT)
    // The window's contentOrientation that turns the popup overlay by `rotation`.
    Q_PROPERTY(Qt::ScreenOrientation contentOrientation READ contentOrientation CONSTANT)
public:
    explicit Display(int rotation, QObject *parent = nullptr);
    // The device setting as read at start (or at the last reload).
    static Display *create(QQmlEngine *, QJSEngine *);

    int rotation() const { return m_rotation; }
    bool turned() const { return m_rotation == 90 || m_rotation == 270; }
    Qt::ScreenOrientation contentOrientation() const;

private:
    int m_rotation = 0;
};
