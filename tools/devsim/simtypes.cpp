/*
 * Gives QtDBus the means to put the three simulator structures on the bus and read them back. Each
 * writer and its reader stream the same members in the same order between beginStructure and
 * endStructure, so the two must change together. registerSimTypes() has to run before these types
 * are sent or received.
 */
#include "simtypes.h"

#include <QDBusMetaType>

QDBusArgument &operator<<(QDBusArgument &arg, const SimDevice &d)
{
    arg.beginStructure();
    arg << d.name << d.address;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SimDevice &d)
{
    arg.beginStructure();
    arg >> d.name >> d.address;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const SimScaleData &d)
{
    arg.beginStructure();
    // Signature (duqbb): member order and integer widths here are the wire format.
    arg << d.weight << d.unitCode << d.contactCode << d.inProgress << d.isComplete;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SimScaleData &d)
{
    arg.beginStructure();
    arg >> d.weight >> d.unitCode >> d.contactCode >> d.inProgress >> d.isComplete;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const SimBiosensor &d)
{
    arg.beginStructure();
    arg << d.first << d.second << d.third << d.fourth;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SimBiosensor &d)
{
    arg.beginStructure();
    arg >> d.first >> d.second >> d.third >> d.fourth;
    arg.endStructure();
    return arg;
}

void registerSimTypes()
{
    qDBusRegisterMetaType<SimDevice>();
    // A list type needs its own registration beside that of its element.
    qDBusRegisterMetaType<QList<SimDevice>>();
    qDBusRegisterMetaType<SimScaleData>();
    qDBusRegisterMetaType<SimBiosensor>();
    qDBusRegisterMetaType<QList<SimBiosensor>>();
}
