#pragma once

#include "keyedlistmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qqmlintegration.h>

// The rows of the Available list, keyed by access-point path and updated in place: a new scan
// moves, changes, adds and removes rows, so the view keeps its delegates, the row under the
// user's finger and its scroll position. A row holds what it shows (the bars icon, not the raw
// strength), so the small drift of every scan redraws nothing that looks the same.
class WifiNetworkModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Wi-Fi page")
public:
    enum Role { NameRole = Qt::UserRole + 1, SecuredRole, IconRole, PathRole, SavedRole };

    struct Row
    {
        QString path; // the key
        QString name;
        QString icon; // the bars for its strength
        bool secured = false;
        bool saved = false; // a stored profile joins it
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int rowCountProperty() const { return count(); }

    // Makes the model hold `rows` in that order with the fewest changes (a later duplicate of a
    // path is dropped); returns whether anything changed.
    bool update(const QList<Row> &rows);
    QList<Row> rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};
