#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <qqmlintegration.h>

// Keeps every popup's dimmer as large as Qt Quick Controls' overlay. Qt 6.4 sizes a dimmer to
// the window, not to the overlay it lies in; with the scene turned a quarter (Display.turned)
// the overlay has the window's sides swapped, and a modal popup's dimming then covers only a
// square of the screen, leaving the rest bright as if it could be used.
class DimmerFit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit DimmerFit(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();

private:
    void fitAll();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_overlay;
};
