#pragma once

#include <QDBusContext>
#include <QObject>

class SimulatedManager;

// The simulator's control interface (com.Tavra.Connectivity.Simulator at
// /com/Tavra/Connectivity/Simulator): scenario commands at run time, for the demo, the tour, the
// tests and benchmarks. Not part of the device's interface.
class SimulatorControl : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Tavra.Connectivity.Simulator")
public:
    static inline const QString serviceName = QStringLiteral("com.Tavra.Connectivity.Manager");
    static inline const QString objectPath = QStringLiteral("/com/Tavra/Connectivity/Simulator");
    static inline const QString interfaceName = QStringLiteral("com.Tavra.Connectivity.Simulator");

    explicit SimulatorControl(SimulatedManager *manager, QObject *parent = nullptr);

public slots:
    QString Command(const QString &line);

private:
    SimulatedManager *m_manager;
};
