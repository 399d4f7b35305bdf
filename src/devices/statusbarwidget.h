#pragma once

#include "connectivityrecords.h"
#include "statusstate.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <optional>
#include <qqmlintegration.h>

class ComTavraConnectivityManager;

// `StatusBarWidget`: state of the home screen's three indicators. Wi-Fi follows NetworkManager's
// overall state, taken from libnm at each change; the biosensor and scale indicators
// follow the latest health signal. While the scale's last reported status is transmitting, the
// bar keeps one measuring dialog open.
class StatusBarWidget : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString wifiIcon READ wifiIcon NOTIFY wifiChanged)
    Q_PROPERTY(int wifiState READ wifiState NOTIFY wifiChanged)
    Q_PROPERTY(int biosensorState READ biosensorState NOTIFY biosensorChanged)
    Q_PROPERTY(int scaleState READ scaleState NOTIFY scaleChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    Q_PROPERTY(qreal screenHeight MEMBER m_screenHeight NOTIFY screenSizeChanged)
    Q_PROPERTY(qreal screenWidth MEMBER m_screenWidth NOTIFY screenSizeChanged)
    // Where the measuring dialog is opened (the bar's own view).
    Q_PROPERTY(QQuickItem *context MEMBER m_context NOTIFY contextChanged)
public:
    explicit StatusBarWidget(QObject *parent = nullptr);
    ~StatusBarWidget() override;

    QString wifiIcon() const { return m_wifi.icon; }
    int wifiState() const { return m_wifi.state; }
    int biosensorState() const { return biosensorIndicator(); }
    int scaleState() const { return scaleIndicator(); }
    bool dialogOpen() const { return m_dialogOpen; }

    StatusState::Value biosensorIndicator() const;
    StatusState::Value scaleIndicator() const;

    // Reads the NetworkManager state and redraws when it changed.
    void _updateWifiStatus();

    // Indicator states for the latest health value; nullopt = no record yet or an error event.
    static StatusState::Value biosensorIndicatorFor(std::optional<biosensorStatus> latest);
    static StatusState::Value scaleIndicatorFor(std::optional<scaleStatus> latest);

signals:
    void wifiChanged();
    void biosensorChanged();
    void scaleChanged();
    void dialogOpenChanged();
    void screenSizeChanged();
    void contextChanged();
    // A measuring dialog was asked for (tests and the tour watch it).
    void measuringDialogOpened(QObject *dialog);
    // A measuring dialog closed after a complete reading (true) or after the scale went away
    // without one (false); a dialog closed by a tap says nothing.
    void weighInEnded(bool weightTaken);

private:
    void redrawScale();

    struct WifiView
    {
        QString icon;
        StatusState::Value state;
    };

    QPointer<ComTavraConnectivityManager> m_manager;
    uint m_lastNmState = 0;
    WifiView m_wifi;
    std::optional<biosensorStatus> m_biosensor;
    std::optional<scaleStatus> m_scale;
    bool m_dialogOpen = false;
    qreal m_screenHeight = 0;
    qreal m_screenWidth = 0;
    QPointer<QQuickItem> m_context;
};
