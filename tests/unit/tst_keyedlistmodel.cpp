/*
 * Drives a keyed list model from one row list to another and checks four things: the returned
 * flag, the resulting rows, the exact signals in order, and that persistent indexes follow their
 * keys. The data table holds lists as compact text, which parse() turns into items and show()
 * turns back for comparison. update() fills the model with the "before" rows and takes persistent
 * indexes, and only then connects its logging slots, so the log holds the second update alone.
 */
#include "keyedlistmodel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QTest>

namespace {
// The defaulted comparison includes unshown, so two items can be unequal although no role differs
// between them.
struct Item
{
    QString key;
    QString a;
    QString b;
    QString unshown; // kept, but no role shows it
    bool operator==(const Item &) const = default;
};

enum Role { ARole = Qt::UserRole + 1, BRole };

class ItemModel : public KeyedListModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent is a row, and rows have no children. Returning the size
        // there would make every row look like the root of another list.
        return parent.isValid() ? 0 : int(items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= items.size())
            return {};
        const Item &item = items.at(index.row());
        // The mixed branches convert to QVariant, so an unknown role gives an invalid variant
        // rather than an empty string.
        return role == ARole ? item.a : role == BRole ? item.b : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return { { ARole, "a" }, { BRole, "b" } }; }
    // Hands the list to updateRows() with two callbacks, one naming a row's key and one listing
    // the roles that differ. The result is expected to be true exactly when the stored rows end up
    // different.
    bool update(const QList<Item> &wanted)
    {
        return updateRows(
            items, wanted, [](const Item &item) { return item.key; },
            [](const Item &old, const Item &now) {
                // The order here, a before b, is the order the log shows, as in "changed 0 [a b]".
                // If only unshown differs the list stays empty, and no dataChanged is expected.
                QList<int> roles;
                if (old.a != now.a)
                    roles.append(ARole);
                if (old.b != now.b)
                    roles.append(BRole);
                return roles;
            });
    }
    QList<Item> items;
};

// "key:a:b:unshown" items, space-separated.
QList<Item> parse(const QString &text)
{
    QList<Item> items;
    for (const QString &entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = entry.split(QLatin1Char(':'));
        // value() gives an empty string for a missing field, so a short entry never reads out of
        // range. "x:1:1:" splits into four parts, the last one empty.
        items.append({ f.value(0), f.value(1), f.value(2), f.value(3) });
    }
    return items;
}

// The reverse of parse(), but it writes three colons for each item, so "x:1:1" comes back as
// "x:1:1:".
QString show(const QList<Item> &items)
{
    QStringList out;
    for (const Item &item : items)
        out << QStringList { item.key, item.a, item.b, item.unshown }.join(QLatin1Char(':'));
    return out.join(QLatin1Char(' '));
}
} // namespace

// What the Wi-Fi and devices lists' own tables leave out: the exact signals of an update (which
// rows, which roles), keys repeated in the new list, and a row whose unshown part alone changes.
class TestKeyedListModel : public QObject
{
    Q_OBJECT
private slots:
    void update_data()
    {
        // "kept" differs from "after" only where a key is repeated: there the first item with a
        // key stays and the later ones are dropped.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("kept"); // the rows afterwards
        QTest::addColumn<QString>("emitted");
        QTest::newRow("one role") << "x:1:1:"
                                  << "x:2:1:"
                                  << "x:2:1:"
                                  << "changed 0 [a]";
        QTest::newRow("both roles") << "x:1:1:"
                                    << "x:2:2:"
                                    << "x:2:2:"
                                    << "changed 0 [a b]";
        // z goes from row 2 to row 0 and its b from 1 to 9. The change is reported after the move,
        // hence at row 0 and not at row 2.
        QTest::newRow("a move and a change of the same row") << "x:1:1: y:1:1: z:1:1:"
                                                             << "z:1:9: x:1:1: y:1:1:"
                                                             << "z:1:9: x:1:1: y:1:1:"
                                                             << "moved 2>0, changed 0 [b]";
        // y:1:1 goes in at row 0 and pushes x to row 1, where its a turns from 1 to 2. The later
        // y:3:3 and x:4:4 leave no trace in rows or signals.
        QTest::newRow("repeated keys") << "x:1:1:"
                                       << "y:1:1: x:2:1: y:3:3: x:4:4:"
                                       << "y:1:1: x:2:1:"
                                       << "inserted 0, changed 1 [a]";
        QTest::newRow("repeated keys, nothing new") << "x:1:1: y:1:1:"
                                                    << "x:1:1: y:1:1: x:1:1:"
                                                    << "x:1:1: y:1:1:"
                                                    << "";
        // The new value must be stored and update() must return true, yet silently, as no view can
        // see the difference.
        QTest::newRow("unshown part only") << "x:1:1:old"
                                           << "x:1:1:new"
                                           << "x:1:1:new"
                                           << "";
        QTest::newRow("swap") << "x:1:1: y:2:2:"
                              << "y:2:2: x:1:1:"
                              << "y:2:2: x:1:1:"
                              << "moved 1>0";
        // Removals run from the last row up, so the row numbers still to be removed stay right.
        // Insertions then run from the front.
        QTest::newRow("all replaced") << "x:1:1: y:1:1:"
                                      << "z:1:1: w:1:1:"
                                      << "z:1:1: w:1:1:"
                                      << "removed 1, removed 0, inserted 0, inserted 1";
    }
    void update()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, kept);
        ItemModel model;
        // Attached while the model is empty, so it also watches the first fill. In this mode a
        // broken model rule counts as a test failure.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.update(parse(before));
        // Persistent indexes are adjusted by the model's own begin/end calls, which makes them a
        // check on those calls. One is held per key, so the keys in "before" must be unique.
        QHash<QString, QPersistentModelIndex> held;
        for (int i = 0; i < model.rowCount(); ++i)
            held.insert(model.items.at(i).key, QPersistentModelIndex(model.index(i)));

        QStringList log;
        // The logs of removals and insertions name only the first row, so two rows removed by one
        // signal would give a single entry, not "removed 1, removed 0".
        connect(
            &model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first) {
                log << QStringLiteral("removed %1").arg(first);
            });
        connect(
            &model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first) {
                log << QStringLiteral("inserted %1").arg(first);
            });
        // Qt gives the destination as the row to insert before, counted ahead of the move. For the
        // upward moves in the table that equals the final row.
        connect(&model, &QAbstractItemModel::rowsMoved, this,
            [&](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                log << QStringLiteral("moved %1>%2").arg(from).arg(to);
            });
        connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                QStringList names;
                for (int role : roles)
                    names << QString::fromLatin1(model.roleNames().value(role));
                log << QStringLiteral("changed %1%2 [%3]")
                           .arg(top.row())
                           .arg(bottom == top ? QString() : QStringLiteral("-%1").arg(bottom.row()))
                           .arg(names.join(QLatin1Char(' ')));
            });

        // This compares the table's texts, not parsed items, so "before" and "kept" must be
        // spelled alike, trailing colon included.
        QCOMPARE(model.update(parse(after)), kept != before);
        QTEST(log.join(QStringLiteral(", ")), "emitted");
        QCOMPARE(show(model.items), show(parse(kept)));
        // A row still listed is still the same row, wherever it went.
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            // Stays -1 when the key is gone, in which case the held index must have become
            // invalid.
            int now = -1;
            for (int i = 0; i < model.rowCount(); ++i) {
                if (model.items.at(i).key == it.key())
                    now = i;
            }
            QCOMPARE(it.value().isValid(), now >= 0);
            if (now >= 0)
                QCOMPARE(it.value().row(), now);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyedListModel)
#include "tst_keyedlistmodel.moc"
