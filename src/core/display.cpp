#include "display.h"

#include "deviceconfig.h"

Display::Display(int rotation, QObject *parent)
    : QObject(parent)
    , m_rotation(rotation)
{ }

Display *Display::create(QQmlEngine *, QJSEngine *)
{
    return new Display(DeviceConfig::instance().rotation);
}

Qt::ScreenOrientation Display::contentOrientation() const
{
    // Qt Quick Controls' overlay reads these as absolute turns: landscape 90, inverted portrait
    // 180, inverted landscape 270 (QQuickOverlay, Qt 6.4), whatever the screen's own orientation.
    switch (m_rotation) {
    case 90:
        return Qt::LandscapeOrientation;
    case 180:
        return Qt::InvertedPortraitOrientation;
    case 270:
        return Qt::InvertedLandscapeOrientation;
    default:
        return Qt::PrimaryOrientation;
    }
}
