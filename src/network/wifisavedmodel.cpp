/*
 * Serves the saved rows to the view and merges each new list into them, with the stored profile as
 * the key.
 */
#include "wifisavedmodel.h"

int WifiSavedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WifiSavedModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case ProfileRole:
        return row.profile;
    default:
        return {};
    }
}

QHash<int, QByteArray> WifiSavedModel::roleNames() const
{
    return { { NameRole, "name" }, { ProfileRole, "profile" } };
}

bool WifiSavedModel::update(const QList<Row> &rows)
{
    // The name is the one field besides the key, so it alone can change within a row. Two profiles
    // with the same name stay two rows.
    return updateRows(
        m_rows, rows, [](const Row &row) { return row.profile; },
        [](const Row &old, const Row &now) {
            return old.name != now.name ? QList<int> { NameRole } : QList<int> {};
        });
}
