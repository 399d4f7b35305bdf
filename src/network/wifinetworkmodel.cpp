#include "wifinetworkmodel.h"

#include <algorithm>

int WifiNetworkModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WifiNetworkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case SecuredRole:
        return row.secured;
    case IconRole:
        return row.icon;
    case PathRole:
        return row.path;
    default:
        return {};
    }
}

QHash<int, QByteArray> WifiNetworkModel::roleNames() const
{
    return { { NameRole, "name" }, { SecuredRole, "secured" }, { IconRole, "icon" },
        { PathRole, "path" } };
}

int WifiNetworkModel::indexOf(const QString &path, int from) const
{
    for (int i = from; i < m_rows.size(); ++i) {
        if (m_rows.at(i).path == path)
            return i;
    }
    return -1;
}

bool WifiNetworkModel::update(const QList<Row> &rows)
{
    if (rows == m_rows)
        return false;
    const int before = int(m_rows.size());

    // Rows whose access point is gone.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const QString &path = m_rows.at(i).path;
        const bool kept = std::any_of(
            rows.cbegin(), rows.cend(), [&](const Row &row) { return row.path == path; });
        if (kept)
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Then each position in turn: the row already there, moved up, or new.
    for (int i = 0; i < rows.size(); ++i) {
        const Row &wanted = rows.at(i);
        const int at = indexOf(wanted.path, i);
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        if (!(m_rows.at(i) == wanted)) {
            m_rows[i] = wanted;
            emit dataChanged(index(i), index(i));
        }
    }
    if (before != m_rows.size())
        emit countChanged();
    return true;
}
