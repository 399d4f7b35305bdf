#pragma once

#include "mainbuttonmodel.h"

#include <QAbstractListModel>
#include <QList>
#include <qqmlintegration.h>

// The five main buttons as a list model with one role per field. Rows never change in number or
// identity: a flag change updates the row's roles in place, so the view keeps its delegates (and
// a press in progress survives a due time firing).
class MainButtonList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by HomeScreenState")
public:
    enum Role {
        IsActiveRole = Qt::UserRole + 1,
        ColorRole,
        IconRole,
        OutlinedRole,
        TitleRole,
    };

    explicit MainButtonList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MainButtonModel> &buttons() const { return m_buttons; }
    // Same five rows in the same order; only rows that differ report a change.
    void update(const QList<MainButtonModel> &buttons);

private:
    QList<MainButtonModel> m_buttons;
};
