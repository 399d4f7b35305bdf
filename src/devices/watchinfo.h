#pragma once

#include "connectivityrecords.h"

#include <QObject>
#include <QTimer>
#include <qqmlintegration.h>

// The home screen's watch information poll: reads the connectivity manager's "Biosensor"
// property when started and every 600 s after; when its first record's fourth field is 90 or
// less the home screen redraws (`redrawRequested`). A failed read waits for the next poll.
class WatchInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int intervalMs READ intervalMs WRITE setIntervalMs NOTIFY runningChanged)
    // The fourth field of the first record of the last successful read, -1 when none.
    Q_PROPERTY(int biosensorLevel READ biosensorLevel NOTIFY biosensorRead)
public:
    static constexpr int defaultIntervalMs = 600 * 1000;
    static constexpr int redrawAtOrBelow = 90;

    explicit WatchInfo(QObject *parent = nullptr);

    bool running() const { return m_timer.isActive(); }
    int intervalMs() const { return m_timer.interval(); }
    void setIntervalMs(int ms);
    int biosensorLevel() const { return m_level; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void _updateWatchInfo();

signals:
    void runningChanged();
    void biosensorRead(const QList<BiosensorElement> &elements);
    void redrawRequested();

private:
    QTimer m_timer;
    int m_level = -1;
};
