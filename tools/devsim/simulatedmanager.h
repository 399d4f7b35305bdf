#pragma once

#include "simtypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

// The simulated connectivity-manager object: serves com.Tavra.Connectivity.Manager (methods,
// properties, introspection) and plays what the real service does (device lists and health
// repeated, pairing, weigh-ins). Scenario commands (run()) change what it does next.
class SimulatedManager : public QDBusVirtualObject
{
    Q_OBJECT
public:
    static inline const QString interfaceName = QStringLiteral("com.Tavra.Connectivity.Manager");
    static inline const QString objectPath = QStringLiteral("/com/Tavra/Connectivity/Manager");

    explicit SimulatedManager(const QDBusConnection &connection, QObject *parent = nullptr);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // Periodic publishing of the device lists and health (the default); off for tests that
    // count signals.
    void setPeriodic(bool on, int periodMs);
    void setVerbose(bool on) { m_verbose = on; }

    // One scenario command, e.g. "step-on-scale 72.4 1". Returns "ok ..." or "error: ...".
    QString run(const QString &line);
    static QString help();

private:
    void publishAll();
    void emitSignal(const QString &member, const QVariantList &args);
    void emitScaleHealth(quint32 value);
    void emitBiosensorHealth(quint32 value);
    void emitScaleData(const SimScaleData &data);
    void emitWrongSignature(const QString &member);
    QString emitHuge(const QString &member, double megabytes, const QString &shape);
    QList<SimDevice> visibleScales() const;
    QList<SimDevice> visibleBiosensors() const;
    QList<SimDevice> inRange(const QList<SimDevice> &all, int count) const;
    QDBusMessage propertyValue(const QDBusMessage &call, const QString &name) const;
    void later(int ms, std::function<void()> step);

    void startWeighIn(double weight, quint32 unit, int steps, int stepMs);
    void weighInStep();
    void startFlood(int perSecond, int seconds);
    void floodTick();
    void startLatencyProbe(int count, int intervalMs);
    void say(const QString &text) const;
    void refuse(const QDBusMessage &message, const QDBusConnection &connection) const;
    bool answerHeldOrRefused(const QDBusMessage &message, const QDBusConnection &connection);
    void answerPairing(const QDBusMessage &message, const QDBusConnection &connection);
    void answerUnpairing(const QDBusMessage &message, const QDBusConnection &connection);
    QString release(const QString &member, bool answer, int count = -1);

    QDBusConnection m_connection;
    QTimer m_periodic;
    bool m_verbose = true;

    int m_scaleCount = 2;
    int m_biosensorCount = 1;
    quint32 m_scaleHealth = 5; // paired
    quint32 m_biosensorHealth = 0; // connected
    QString m_version = QStringLiteral("1.4.2-sim");
    bool m_versionAsInteger = false;
    QList<SimBiosensor> m_biosensorProperty { { QStringLiteral("battery"), 1,
        QStringLiteral("charge"), 85 } };

    // Weigh-in being played.
    QTimer m_weighTimer;
    double m_targetWeight = 0;
    quint32 m_unit = 1;
    int m_step = 0;
    int m_steps = 0;
    int m_invalidLeft = 0;

    // Flood and latency probe.
    QTimer m_floodTimer;
    QElapsedTimer m_floodClock;
    qint64 m_floodTotal = 0;
    qint64 m_floodSent = 0;
    int m_floodPerSecond = 0;
    quint64 m_scaleDataSent = 0;
    quint64 m_healthSent = 0;
    QTimer m_probeTimer;
    int m_probeLeft = 0;

    // Pairing as the real service keeps it: a paired device stays paired until it is unpaired.
    bool m_scalePaired = true;
    bool m_biosensorPaired = true;
    // Calls by member, calls held back unanswered (hold/release), members answered with an
    // error (refuse) and the error name and message to use.
    QHash<QString, int> m_calls;
    // The arguments of each member's last call, as text (the tests check which row was sent).
    QHash<QString, QStringList> m_lastArgs;
    // The devices in range in reverse order ("order reversed"), and names given by "rename".
    bool m_reversed = false;
    QHash<QString, QString> m_names;
    QSet<QString> m_holding;
    QList<std::pair<QDBusMessage, QDBusConnection>> m_held;
    QHash<QString, std::pair<QString, QString>> m_refusing;
    // Members whose calls are answered false (the service declining without an error).
    QSet<QString> m_declining;
};
