/*
 * Forwards each control command to SimulatedManager::run() and returns its answer unchanged; the
 * manager must outlive this object.
 */
#include "simulatorcontrol.h"

#include "simulatedmanager.h"

SimulatorControl::SimulatorControl(SimulatedManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{ }

QString SimulatorControl::Command(const QString &line)
{
    return m_manager->run(line);
}
