#pragma once

#include "keyedlistmodel.h"

#include <QList>
#include <QString>
#include <qqmlintegration.h>

// The rows of the Saved list, keyed by stored profile and updated in place: a profile that comes
// or goes moves the other rows without remaking them, so a row under the user's finger stays the
// row pressed.
class WifiSavedModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Wi-Fi page")
public:
    enum Role { NameRole = Qt::UserRole + 1, ProfileRole };

    struct Row
    {
        QString profile; // the key
        QString name;
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool update(const QList<Row> &rows);

private:
    QList<Row> m_rows;
};
