#pragma once

#include "devicestatus.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

class QDBusMessage;

// One element of AvailableScales / AvailableBiosensors, "(ss)".
struct DeviceListElement
{
    QString name;
    QString address;
    bool operator==(const DeviceListElement &) const = default;
};

// The one structure of ScaleData, "(duqbb)".
struct ScaleDataValue
{
    // Feet not on the electrodes.
    static constexpr quint16 invalidContact = 0xFFFD;

    double weight = 0.0;
    quint32 unitCode = 0;
    quint16 contactCode = 0;
    bool inProgress = false;
    bool isComplete = false;
    bool operator==(const ScaleDataValue &) const = default;
};

// One element of the "Biosensor" property, "(snsn)".
struct BiosensorElement
{
    QString first;
    qint16 second = 0;
    QString third;
    qint16 fourth = 0;
    bool operator==(const BiosensorElement &) const = default;
};

// The fields of a received D-Bus signal, copied unchanged. `values` holds the arguments as plain
// Qt values (structures and arrays as lists), so any number of readers can look at them.
struct ConnectivitySignalFields
{
    // What an error event copies of a signal's values at most (values and characters; see
    // DbusValues::plainWithin): a signal of the wrong shape may be of any size, and its values
    // only serve diagnosis.
    static constexpr qint64 maxCopiedValues = 16 * 1024;

    QString sender;
    QString path;
    QString interface;
    QString member;
    QString signature;
    QVariantList values;
    // The values were larger than the copy allowed: `values` is empty.
    bool valuesOmitted = false;

    static ConnectivitySignalFields from(const QDBusMessage &message);
    // The same, with the values copied only when they fit in `budget`.
    static ConnectivitySignalFields from(const QDBusMessage &message, qint64 budget);
};

// A signal record: the signal's fields plus `body`, its single argument decoded.
template<typename Body>
class ConnectivitySignalRecord : public ConnectivitySignalFields
{
public:
    ConnectivitySignalRecord() = default;
    ConnectivitySignalRecord(ConnectivitySignalFields fields, Body body)
        : ConnectivitySignalFields(std::move(fields))
        , m_body(std::move(body))
    { }
    const Body &body() const { return m_body; }

private:
    Body m_body {};
};

class ComTavraConnectivityManagerAvailableBiosensors
    : public ConnectivitySignalRecord<QList<DeviceListElement>>
{
    using ConnectivitySignalRecord::ConnectivitySignalRecord;
};

class ComTavraConnectivityManagerAvailableScales
    : public ConnectivitySignalRecord<QList<DeviceListElement>>
{
    using ConnectivitySignalRecord::ConnectivitySignalRecord;
};

class ComTavraConnectivityManagerBiosensorHealth : public ConnectivitySignalRecord<quint32>
{
public:
    using ConnectivitySignalRecord::ConnectivitySignalRecord;
    biosensorStatus status() const { return decodeBiosensorStatus(body()); }
};

class ComTavraConnectivityManagerScaleData : public ConnectivitySignalRecord<ScaleDataValue>
{
    using ConnectivitySignalRecord::ConnectivitySignalRecord;
};

class ComTavraConnectivityManagerScaleHealth : public ConnectivitySignalRecord<quint32>
{
public:
    using ConnectivitySignalRecord::ConnectivitySignalRecord;
    scaleStatus status() const { return decodeScaleStatus(body()); }
};

// The error event of a stream: a signal whose arguments do not have the expected signature. It
// carries the received values; no record is delivered for that signal.
// A signal of the right signature whose values are more than a record holds (more devices than
// a list can show, a name longer than a device's) is refused the same way, `refusal` saying why.
struct ConnectivitySignalError
{
    ConnectivitySignalFields fields;
    QString expectedSignature;
    QString refusal;

    QString message() const;
};

Q_DECLARE_METATYPE(ComTavraConnectivityManagerAvailableBiosensors)
Q_DECLARE_METATYPE(ComTavraConnectivityManagerAvailableScales)
Q_DECLARE_METATYPE(ComTavraConnectivityManagerBiosensorHealth)
Q_DECLARE_METATYPE(ComTavraConnectivityManagerScaleData)
Q_DECLARE_METATYPE(ComTavraConnectivityManagerScaleHealth)
Q_DECLARE_METATYPE(ConnectivitySignalError)
