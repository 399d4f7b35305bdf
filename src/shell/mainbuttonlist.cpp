/*
 * Serves the button rows to the view by role and compares each new list with the held one, so that
 * only rows that differ are announced.
 */
#include "mainbuttonlist.h"

MainButtonList::MainButtonList(QObject *parent)
    : QAbstractListModel(parent)
{ }

int MainButtonList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_buttons.size());
}

QVariant MainButtonList::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes, which keeps the at() below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MainButtonModel &b = m_buttons.at(index.row());
    switch (role) {
    case IsActiveRole:
        return b.isActive;
    case ColorRole:
        return b.color;
    case IconRole:
        return b.icon;
    case OutlinedRole:
        return b.outlined;
    case TitleRole:
        return b.title;
    }
    return {};
}

QHash<int, QByteArray> MainButtonList::roleNames() const
{
    return {
        { IsActiveRole, "isActive" },
        { ColorRole, "buttonColor" },
        { IconRole, "icon" },
        { OutlinedRole, "outlined" },
        { TitleRole, "title" },
    };
}

void MainButtonList::update(const QList<MainButtonModel> &buttons)
{
    // The first fill takes this path, from zero rows to five; a reset makes views rebuild their
    // delegates.
    if (m_buttons.size() != buttons.size()) {
        beginResetModel();
        m_buttons = buttons;
        endResetModel();
        return;
    }
    for (int row = 0; row < buttons.size(); ++row) {
        if (m_buttons.at(row) == buttons.at(row))
            continue;
        m_buttons[row] = buttons.at(row);
        // With no roles named, views treat all of the row's roles as changed.
        emit dataChanged(index(row), index(row));
    }
}
