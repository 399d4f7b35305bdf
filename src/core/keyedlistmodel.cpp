/*
 * Reports the top-level row count through the subclass's rowCount().
 */
#include "keyedlistmodel.h"

int KeyedListModel::count() const
{
    return rowCount();
}
