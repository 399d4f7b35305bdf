#pragma once

#include "connectivityrecords.h"
#include "keyedlistmodel.h"

#include <qqmlintegration.h>

// The devices in range, keyed by address: a new record moves, inserts, renames and removes rows
// in place instead of rebuilding them, so a row under the finger stays the same row (and keeps
// its press) when the service repeats or reorders its list. The row being paired is marked by
// address, so the mark follows the device, not a position.
class DeviceListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DevicesWidget")
public:
    enum Role { NameRole = Qt::UserRole + 1, AddressRole, ConnectingRole };

    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<DeviceListElement> &devices() const { return m_rows; }
    int indexOf(const QString &address) const;

    // Makes the rows equal to `devices` (a later duplicate of an address is dropped).
    void setDevices(const QList<DeviceListElement> &devices);
    // The row being paired; empty: none.
    void setConnecting(const QString &address);
    QString connecting() const { return m_connecting; }

private:
    QList<DeviceListElement> m_rows;
    QString m_connecting;
};
