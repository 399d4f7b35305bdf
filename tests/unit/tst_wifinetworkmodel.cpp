/*
 * Checks that WifiNetworkModel turns one list of rows into another with the expected number of row
 * signals and the right final content. Qt Test runs update() once for each pair of lists that
 * update_data() supplies. A fresh model is filled with the first list and spied on only while it
 * takes the second, so the counts leave out the initial fill.
 */
#include "wifinetworkmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// Rows from "path:icon" entries; the name is the path's.
QList<WifiNetworkModel::Row> rows(const QStringList &entries)
{
    // For example, "a:80" gives the path "a", the name "A" and "80" as the third field; the last
    // field is false in every row.
    QList<WifiNetworkModel::Row> result;
    for (const QString &entry : entries) {
        const QString path = entry.section(QLatin1Char(':'), 0, 0);
        result.append({ path, path.toUpper(), entry.section(QLatin1Char(':'), 1), false });
    }
    return result;
}
} // namespace

// The Available list's model: a scan's new rows arrive as moves, changes, insertions and
// removals keyed by access point, never as a reset, so the view keeps its delegates.
class TestWifiNetworkModel : public QObject
{
    Q_OBJECT
private slots:
    void update_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("same") << QStringList { "a:80", "b:50" } << QStringList { "a:80", "b:50" }
                              << 0 << 0 << 0 << 0;
        QTest::newRow("bars change")
            << QStringList { "a:80", "b:50" } << QStringList { "a:78", "b:52" } << 0 << 0 << 0 << 2;
        // c moves to the front and its value goes from 40 to 90, so one row accounts for both the
        // move and the change.
        QTest::newRow("reordered") << QStringList { "a:80", "b:50", "c:40" }
                                   << QStringList { "c:90", "a:80", "b:50" } << 0 << 0 << 1 << 1;
        QTest::newRow("one appears, one vanishes")
            << QStringList { "a:80", "b:50", "c:40" } << QStringList { "a:80", "d:60", "c:40" } << 1
            << 1 << 0 << 0;
        QTest::newRow("from empty")
            << QStringList {} << QStringList { "a:80", "b:50" } << 2 << 0 << 0 << 0;
        QTest::newRow("to empty") << QStringList { "a:80", "b:50" } << QStringList {} << 0 << 2 << 0
                                  << 0;
        // Three moves are enough for four rows: once three are in place, so is the fourth.
        QTest::newRow("reversed") << QStringList { "a:3", "b:2", "c:1", "d:0" }
                                  << QStringList { "d:0", "c:1", "b:2", "a:3" } << 0 << 0 << 3 << 0;
    }
    void update()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        WifiNetworkModel model;
        // Attached before the first update, so the tester also checks the signals of the initial
        // fill.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.update(rows(before));
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // update() has to report whether anything changed, so the "same" case expects false.
        QCOMPARE(model.update(rows(after)), before != after);
        QCOMPARE(model.rows(), rows(after));
        QCOMPARE(model.rowCount(), after.size());
        QTEST(int(inserts.size()), "inserted");
        QTEST(int(removals.size()), "removed");
        QTEST(int(moves.size()), "moved");
        QTEST(int(changes.size()), "changed");
        QCOMPARE(resets.size(), 0);
        // Reads the rows back through data(), as a view does, which rows() alone would not cover.
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.data(model.index(i), WifiNetworkModel::PathRole).toString(),
                rows(after).at(i).path);
    }
};

QTEST_GUILESS_MAIN(TestWifiNetworkModel)
#include "tst_wifinetworkmodel.moc"
