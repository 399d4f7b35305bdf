#include "wifibarorder.h"

#include <QTest>

namespace {
// Entries from "key:strength" words.
QList<WifiBarOrder::Entry> entries(const QString &words)
{
    QList<WifiBarOrder::Entry> result;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result.append(
            { word.section(QLatin1Char(':'), 0, 0), word.section(QLatin1Char(':'), 1).toUInt() });
    return result;
}

QString keys(const QList<WifiBarOrder::Entry> &entries)
{
    QStringList result;
    for (const WifiBarOrder::Entry &entry : entries)
        result.append(entry.key);
    return result.join(QLatin1Char(' '));
}
} // namespace

// The order of the Available list: by bars (1-24, 25-49, 50-74, 75-100), each network keeping
// its place within its bar from one scan to the next.
class TestWifiBarOrder : public QObject
{
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first scan: strongest first") << ""
                                                     << "a:30 b:90 c:60 d:10"
                                                     << "b c a d";
        QTest::newRow("drift within a bar keeps places") << "a:80 b:78"
                                                         << "a:76 b:79"
                                                         << "a b";
        QTest::newRow("bars come first, whatever the places") << "a:30 b:80"
                                                              << "a:30 b:80"
                                                              << "b a";
        QTest::newRow("new network before the first weaker row of its bar") << "a:60 b:55"
                                                                            << "a:60 b:55 c:58"
                                                                            << "a c b";
        QTest::newRow("new network weaker than its bar goes last in it") << "a:60 b:55 d:20"
                                                                         << "a:60 b:55 c:51 d:20"
                                                                         << "a b c d";
        QTest::newRow("crossing a bar is placed by strength in the new bar") << "a:80 b:70 c:52"
                                                                             << "a:70 b:72 c:52"
                                                                             << "b a c";
        QTest::newRow("a network gone leaves the others in place") << "a:60 b:58 c:55"
                                                                   << "c:57 a:56"
                                                                   << "a c";
        QTest::newRow("heard order does not matter") << "a:40 b:45"
                                                     << "b:45 a:40"
                                                     << "a b";
    }
    void order()
    {
        QFETCH(QString, listed);
        QFETCH(QString, heard);
        QFETCH(QString, shown);
        QCOMPARE(keys(WifiBarOrder::order(entries(listed), entries(heard))), shown);
    }
};

QTEST_APPLESS_MAIN(TestWifiBarOrder)
#include "tst_wifibarorder.moc"
