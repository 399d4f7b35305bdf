/*
 * Sorts the access points into groups of equal bars, four down to one, and within a group merges
 * newcomers into the rows that keep their old order.
 */
#include "wifibarorder.h"

#include "wifiaccesspoint.h"

#include <QHash>
#include <algorithm>

QList<WifiBarOrder::Entry> WifiBarOrder::order(const QList<Entry> &listed, QList<Entry> heard)
{
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < listed.size(); ++i)
        place.insert(listed.at(i).key, i);
    std::stable_sort(heard.begin(), heard.end(),
        [](const Entry &a, const Entry &b) { return a.strength > b.strength; });
    QList<Entry> sorted;
    for (int bars = 4; bars >= 1; --bars) {
        QList<Entry> kept;
        QList<Entry> placed;
        for (const Entry &entry : std::as_const(heard)) {
            if (WifiAccessPoint::bars(entry.strength) != bars)
                continue;
            const auto at = place.constFind(entry.key);
            if (at != place.cend() && WifiAccessPoint::bars(listed.at(*at).strength) == bars)
                kept.append(entry);
            else
                placed.append(entry);
        }
        std::sort(kept.begin(), kept.end(),
            [&](const Entry &a, const Entry &b) { return place[a.key] < place[b.key]; });
        for (const Entry &entry : std::as_const(placed)) {
            // With all in one bar, rows A 60 and B 66 stay in that order despite their strengths.
            // A new C 63 goes before A, the first weaker row, giving C, A, B. On a tie the
            // newcomer goes after its equal.
            const auto weaker = std::find_if(kept.begin(), kept.end(),
                [&](const Entry &k) { return k.strength < entry.strength; });
            kept.insert(weaker, entry);
        }
        sorted.append(kept);
    }
    return sorted;
}
