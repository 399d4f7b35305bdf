/*
 * Serves the device rows to QML and marks the row being paired. The mark is kept as an address
 * beside the rows and compared on each read, so setDevices can reorder or drop rows without
 * touching it.
 */
#include "devicelistmodel.h"

DeviceListModel::DeviceListModel(QObject *parent)
    : KeyedListModel(parent)
{ }

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DeviceListElement &d = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return d.name;
    case AddressRole:
        return d.address;
    case ConnectingRole:
        return !m_connecting.isEmpty() && d.address == m_connecting;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return { { NameRole, "name" }, { AddressRole, "address" }, { ConnectingRole, "connecting" } };
}

int DeviceListModel::indexOf(const QString &address) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).address == address)
            return i;
    }
    return -1;
}

void DeviceListModel::setDevices(const QList<DeviceListElement> &devices)
{
    // The address is the key, so in a surviving row just the name can differ, and only then is a
    // role reported as changed.
    updateRows(
        m_rows, devices, [](const DeviceListElement &d) { return d.address; },
        [](const DeviceListElement &old, const DeviceListElement &now) {
            return old.name == now.name ? QList<int> {} : QList<int> { NameRole };
        });
}

void DeviceListModel::setConnecting(const QString &address)
{
    if (address == m_connecting)
        return;
    // The old row is looked up before the address is overwritten. Moving the mark from row 0 to
    // row 2 updates both; an unlisted address gives -1 and is skipped.
    const int old = indexOf(m_connecting);
    m_connecting = address;
    const int now = indexOf(address);
    for (int i : { old, now }) {
        if (i >= 0)
            emit dataChanged(index(i), index(i), { ConnectingRole });
    }
}
