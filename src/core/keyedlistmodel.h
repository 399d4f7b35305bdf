#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include <type_traits>

// A list model whose rows each carry a unique key (an address, an object path) and change in
// place: a new list arrives as removals, insertions, moves and dataChanged on the roles that
// differ, never as a reset. A view therefore keeps its delegates, the row under a finger and its
// scroll position while the same rows are listed again, reordered or redrawn.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const;

signals:
    void countChanged();

protected:
    // Makes `rows` hold `wanted` in its order with the fewest row changes (a later duplicate of a
    // key is dropped). `keyOf(row)` gives a row's key; `changedRoles(old, now)` the roles whose
    // data differ between two rows of the same key (empty: nothing shown changed, and the row is
    // stored without a signal). Returns whether the rows changed at all.
    template<typename Row, typename KeyOf, typename ChangedRoles>
    bool updateRows(
        QList<Row> &rows, const QList<Row> &wanted, KeyOf keyOf, ChangedRoles changedRoles);
};

template<typename Row, typename KeyOf, typename ChangedRoles>
bool KeyedListModel::updateRows(
    QList<Row> &rows, const QList<Row> &wanted, KeyOf keyOf, ChangedRoles changedRoles)
{
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row &>>;
    QList<Row> target;
    QSet<Key> keys;
    for (const Row &row : wanted) {
        const Key key = keyOf(row);
        if (!keys.contains(key)) {
            keys.insert(key);
            target.append(row);
        }
    }
    const qsizetype before = rows.size();
    bool changed = false;

    // Rows no longer wanted go first, from the end so the positions still to visit hold.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        if (keys.contains(keyOf(rows.at(i))))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows.removeAt(i);
        endRemoveRows();
        changed = true;
    }
    // Then each position in turn: the row already there, moved up from later, or new.
    for (qsizetype i = 0; i < target.size(); ++i) {
        const Row &row = target.at(i);
        const Key key = keyOf(row);
        qsizetype at = -1;
        for (qsizetype j = i; j < rows.size(); ++j) {
            if (keyOf(rows.at(j)) == key) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, int(i), int(i));
            rows.insert(i, row);
            endInsertRows();
            changed = true;
            continue;
        }
        if (at != i) {
            beginMoveRows({}, int(at), int(at), {}, int(i));
            rows.move(at, i);
            endMoveRows();
            changed = true;
        }
        if (rows.at(i) == row)
            continue;
        const QList<int> roles = changedRoles(rows.at(i), row);
        rows[i] = row;
        changed = true;
        if (!roles.isEmpty())
            emit dataChanged(index(int(i)), index(int(i)), roles);
    }
    if (rows.size() != before)
        emit countChanged();
    return changed;
}
