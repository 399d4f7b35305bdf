/*
 * Serves the network rows to the view from m_rows and folds each new list into them through
 * updateRows(), which is told how to find a row's key and which roles differ.
 */
#include "wifinetworkmodel.h"

int WifiNetworkModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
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
    case SavedRole:
        return row.saved;
    default:
        return {};
    }
}

QHash<int, QByteArray> WifiNetworkModel::roleNames() const
{
    return { { NameRole, "name" }, { SecuredRole, "secured" }, { IconRole, "icon" },
        { PathRole, "path" }, { SavedRole, "saved" } };
}

bool WifiNetworkModel::update(const QList<Row> &rows)
{
    // The path is the key that pairs an old row with a new one, so it is not compared. A pair
    // differing only in its icon gives { IconRole }. A field added to Row needs its own test here,
    // or its change goes unreported.
    return updateRows(
        m_rows, rows, [](const Row &row) { return row.path; },
        [](const Row &old, const Row &now) {
            QList<int> roles;
            if (old.name != now.name)
                roles.append(NameRole);
            if (old.secured != now.secured)
                roles.append(SecuredRole);
            if (old.icon != now.icon)
                roles.append(IconRole);
            if (old.saved != now.saved)
                roles.append(SavedRole);
            return roles;
        });
}
