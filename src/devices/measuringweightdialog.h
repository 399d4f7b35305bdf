#pragma once

#include "connectivityrecords.h"
#include "weightdialogmode.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qqmlintegration.h>

class ComTavraConnectivityManager;
class QQuickItem;

// State of one open measuring dialog. It follows the scale's readings from the moment it is shown
// (earlier ones are not seen), counts progress dots while a reading is under way, and closes
// itself a while after a complete reading. A scale that goes away (lost) or stops measuring (idle)
// before a complete reading is said, each in its own words, and the dialog closes a few seconds
// later. `closed` is its completion:
// emitted once, whatever closed it; the object then deletes itself.
class MeasuringWeightDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by measuringWeightDialog()")
    Q_PROPERTY(bool hasData READ hasData NOTIFY contentChanged)
    Q_PROPERTY(int mode READ modeValue NOTIFY contentChanged)
    Q_PROPERTY(QColor modeColor READ modeColor NOTIFY contentChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(QString weightText READ weightText NOTIFY contentChanged)
    Q_PROPERTY(QString unitText READ unitText NOTIFY contentChanged)
    Q_PROPERTY(int progress READ shownProgress NOTIFY contentChanged)
    Q_PROPERTY(int totalDots READ totalDots CONSTANT)
    Q_PROPERTY(qreal screenHeight READ screenHeight CONSTANT)
    Q_PROPERTY(qreal screenWidth READ screenWidth CONSTANT)
    Q_PROPERTY(QUrl invalidContactImage READ invalidContactImage CONSTANT)
public:
    static constexpr int totalDotCount = 5;

    MeasuringWeightDialog(ComTavraConnectivityManager *stream, qreal screenHeight,
        qreal screenWidth, QObject *parent = nullptr);

    bool hasData() const { return m_hasData; }
    weightDialogMode mode() const { return m_mode; }
    int modeValue() const { return int(m_mode); }
    QColor modeColor() const { return weightDialogueProperties(m_mode).color; }
    QString heading() const { return weightDialogueProperties(m_mode).heading; }
    QString text() const { return weightDialogueProperties(m_mode).text; }
    QString weightText() const;
    QString unitText() const { return weightUnitText(m_latest.unitCode); }
    // The dots lit as of the latest rebuild; the ticker's count shows at the next one.
    int shownProgress() const { return m_shownProgress; }
    int progress() const { return m_progress; }
    bool inProgress() const { return m_inProgress; }
    int totalDots() const { return totalDotCount; }
    qreal screenHeight() const { return m_screenHeight; }
    qreal screenWidth() const { return m_screenWidth; }
    QUrl invalidContactImage() const;
    QObject *popup() const { return m_popup; }

    // Rebuilds from a reading / from an error event of the stream.
    void applyRecord(const ScaleDataValue &data);
    void applyError();
    // The scale's health: lost or idle before a complete reading ends the weigh-in.
    void applyScaleHealth(scaleStatus status);
    // A complete reading was shown / the weigh-in ended without one (scale lost or idle).
    bool readingComplete() const { return m_readingComplete; }
    bool scaleLost() const
    {
        return m_mode == weightDialogMode::Disconnected || m_mode == weightDialogMode::Incomplete;
    }

    // The view reports that the popup has closed (tap outside, or the automatic close).
    Q_INVOKABLE void popupClosed();
    void close();

    // Timings (the device's are 1 s, 20 s and 5 s after the scale went away); tests shorten them.
    static void setTimings(int tickMs, int autoCloseMs, int lostCloseMs = 5000);
    static int tickMs();
    static int autoCloseMs();
    static int lostCloseMs();

signals:
    void contentChanged();
    void shown();
    void closed();

private:
    friend MeasuringWeightDialog *measuringWeightDialog(
        QQuickItem *, ComTavraConnectivityManager *, qreal, qreal);
    void show(QQuickItem *context);
    void tick();
    void finish();

    QPointer<ComTavraConnectivityManager> m_stream;
    qreal m_screenHeight;
    qreal m_screenWidth;
    QTimer m_ticker;
    QPointer<QObject> m_popup;
    ScaleDataValue m_latest;
    weightDialogMode m_mode = weightDialogMode::Measuring;
    int m_progress = 0;
    int m_shownProgress = 0;
    bool m_inProgress = false;
    bool m_hasData = false;
    bool m_open = false;
    bool m_finished = false;
    bool m_readingComplete = false;
};

// Asks for the measuring dialog over `context`'s window; it is shown on the next turn of the
// event loop. The returned object's `closed` signal is the completion.
MeasuringWeightDialog *measuringWeightDialog(QQuickItem *context,
    ComTavraConnectivityManager *stream, qreal screenHeight, qreal screenWidth);
