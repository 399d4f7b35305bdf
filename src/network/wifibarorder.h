#pragma once

#include <QList>
#include <QString>

// The order of the Available list: by bars, strongest first, and within a bar each network keeps
// its place from one scan to the next. A drift of a few points would otherwise swap neighbours
// under a finger aimed at one of them, and with many networks around some row crosses a bar at
// nearly every scan. A network that is new, or has crossed a bar, goes before the first row of
// its bar it is stronger than.
namespace WifiBarOrder {
struct Entry
{
    QString key; // the access point's path
    uint strength = 0;
    bool operator==(const Entry &) const = default;
};
// `listed`: the rows as shown, in their order, with the strengths they were shown with;
// `heard`: the access points now, in any order. Returns `heard` in the order to show.
QList<Entry> order(const QList<Entry> &listed, QList<Entry> heard);
} // namespace WifiBarOrder
