#include "devicelistmodel.h"

#include <QSet>

DeviceListModel::DeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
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
    // One row per address: the key must be unique.
    QList<DeviceListElement> wanted;
    QSet<QString> seen;
    for (const DeviceListElement &d : devices) {
        if (!seen.contains(d.address)) {
            seen.insert(d.address);
            wanted.append(d);
        }
    }
    const int before = count();

    // Rows whose device left range go first.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!seen.contains(m_rows.at(i).address)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Then each position gets its device: moved up from later, or inserted.
    for (int i = 0; i < wanted.size(); ++i) {
        const DeviceListElement &d = wanted.at(i);
        int at = -1;
        for (int j = i; j < m_rows.size(); ++j) {
            if (m_rows.at(j).address == d.address) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, d);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        if (m_rows.at(i).name != d.name) {
            m_rows[i].name = d.name;
            emit dataChanged(index(i), index(i), { NameRole });
        }
    }
    if (count() != before)
        emit countChanged();
}

void DeviceListModel::setConnecting(const QString &address)
{
    if (address == m_connecting)
        return;
    const int old = indexOf(m_connecting);
    m_connecting = address;
    const int now = indexOf(address);
    for (int i : { old, now }) {
        if (i >= 0)
            emit dataChanged(index(i), index(i), { ConnectingRole });
    }
}
