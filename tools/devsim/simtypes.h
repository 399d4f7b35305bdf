/*
 * Declares the structures the simulator puts into signals and properties, with the operators that
 * marshal them. The member types fix the D-Bus signature, so widening an integer changes what a
 * receiver sees.
 */
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// Wire structures of the connectivity-manager interface, as the simulator sends them.
struct SimDevice
{
    QString name;
    QString address;
};

struct SimScaleData
{
    double weight = 0;
    quint32 unitCode = 1;
    // 0 in an ordinary reading; 0xFFFD reports invalid contact.
    quint16 contactCode = 0;
    bool inProgress = false;
    bool isComplete = false;
};

struct SimBiosensor
{
    QString first;
    qint16 second = 0;
    QString third;
    qint16 fourth = 0;
};

QDBusArgument &operator<<(QDBusArgument &arg, const SimDevice &d);
const QDBusArgument &operator>>(const QDBusArgument &arg, SimDevice &d);
QDBusArgument &operator<<(QDBusArgument &arg, const SimScaleData &d);
const QDBusArgument &operator>>(const QDBusArgument &arg, SimScaleData &d);
QDBusArgument &operator<<(QDBusArgument &arg, const SimBiosensor &d);
const QDBusArgument &operator>>(const QDBusArgument &arg, SimBiosensor &d);

void registerSimTypes();

// Lets QVariant::fromValue() carry the structures as signal arguments.
Q_DECLARE_METATYPE(SimDevice)
Q_DECLARE_METATYPE(SimScaleData)
Q_DECLARE_METATYPE(SimBiosensor)
