#include "diagnostics.h"
#include "knobguard.h"
#include "pair.h"
#include "printedlines.h"
#include "widgetnavigator.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void pairEquality()
    {
        // The extra parentheses keep the commas of the template arguments from splitting the
        // macro's arguments.
        QCOMPARE((Pair<int, QString>(1, QStringLiteral("x"))),
            (Pair<int, QString>(1, QStringLiteral("x"))));
        QVERIFY(!(Pair<int, QString>(1, QStringLiteral("x"))
            == Pair<int, QString>(1, QStringLiteral("y"))));
        // Type arguments are not compared, only the fields.
        QVERIFY((Pair<int, QString>(1, QStringLiteral("x"))
            == Pair<qint64, QString>(1, QStringLiteral("x"))));
        // Fields that cannot be compared make the pairs unequal instead of failing to build.
        QVERIFY(!(Pair<int, QString>(1, QStringLiteral("x"))
            == Pair<QString, int>(QStringLiteral("1"), 1)));
    }

    void pairHashIsOrdered()
    {
        const Pair<int, int> a(1, 2), b(1, 2), swapped(2, 1);
        QCOMPARE(qHash(a), qHash(b));
        // (1, 2) and (2, 1) must hash apart, which a plain XOR or sum of the fields would not
        // achieve.
        QVERIFY(qHash(a) != qHash(swapped));
        QHash<Pair<int, int>, int> table;
        table.insert(a, 7);
        QCOMPARE(table.value(b), 7);
    }

    void pushRouteKeepsBackstack()
    {
        auto *nav = WidgetNavigator::instance();
        nav->resetForTest();
        QVariantList shown;
        QObject switcher;
        nav->setPageCallback([&](const QVariant &page) { shown.append(page); }, &switcher);
        QVERIFY(!nav->currentWidget().isValid());
        nav->pushRoute(QStringLiteral("A"));
        // The first push has no page before it, so nothing is recorded; the later ones record the
        // page they leave: B records A, C records B.
        QVERIFY(nav->backstack().isEmpty());
        nav->pushRoute(QStringLiteral("B"));
        nav->pushRoute(QStringLiteral("C"));
        QCOMPARE(nav->backstack(), (QVariantList { QStringLiteral("A"), QStringLiteral("B") }));
        QCOMPARE(nav->currentWidget().toString(), QStringLiteral("C"));
        QCOMPARE(shown.size(), 3);

        // Closing the settings area clears only the callback: the next push records C.
        nav->clearPageCallback(&switcher);
        QObject reopened;
        nav->setPageCallback([](const QVariant &) {}, &reopened);
        nav->pushRoute(QStringLiteral("D"));
        QCOMPARE(nav->backstack().last().toString(), QStringLiteral("C"));
    }

    // Only the owner clears its callback, by clearing it or by going away.
    void pageCallbackBelongsToItsSwitcher()
    {
        auto *nav = WidgetNavigator::instance();
        nav->resetForTest();
        QStringList shownBy;
        auto older = std::make_unique<QObject>();
        QObject newer;
        nav->setPageCallback([&](const QVariant &) { shownBy << "older"; }, older.get());
        nav->setPageCallback([&](const QVariant &) { shownBy << "newer"; }, &newer);
        // A former owner neither clears nor, when destroyed, takes away the callback that replaced
        // its own.
        nav->clearPageCallback(older.get());
        older.reset();
        QVERIFY(nav->hasPageCallback());
        nav->pushRoute(QStringLiteral("wifi"));
        QCOMPARE(shownBy, QStringList { "newer" });

        {
            // Still the current owner when the block ends, so its callback goes with it.
            QObject gone;
            nav->setPageCallback([&](const QVariant &) { shownBy << "gone"; }, &gone);
        }
        QVERIFY(!nav->hasPageCallback());
        nav->pushRoute(QStringLiteral("about"));
        QCOMPARE(shownBy, QStringList { "newer" });
    }

    void pushRouteWithoutSwitcherIsHarmless()
    {
        auto *nav = WidgetNavigator::instance();
        nav->resetForTest();
        nav->pushRoute(QStringLiteral("A"));
        // With no callback the push is dropped: the page does not even become the current one.
        QVERIFY(!nav->currentWidget().isValid());
    }

    void signalsRunListenersInOrder()
    {
        auto *nav = WidgetNavigator::instance();
        // Read instead of assumed, because the counter lives in the shared navigator.
        const int start = nav->signalStartTest();
        QStringList order;
        QList<int> values;
        auto first = connect(nav, &WidgetNavigator::signalStartTestChanged, this, [&](int v) {
            order << QStringLiteral("first");
            values << v;
        });
        auto second = connect(nav, &WidgetNavigator::signalStartTestChanged, this,
            [&](int) { order << QStringLiteral("second"); });
        nav->raiseStartTest();
        nav->raiseStartTest();
        // Synchronous: both listeners ran before each raise returned.
        QCOMPARE(order,
            (QStringList { QStringLiteral("first"), QStringLiteral("second"),
                QStringLiteral("first"), QStringLiteral("second") }));
        QCOMPARE(values, (QList<int> { start + 1, start + 2 }));
        // The listeners capture locals by reference, while the navigator and the test object
        // outlive this function; left connected, they would write to dead variables at a later
        // raise.
        disconnect(first);
        disconnect(second);
    }

    // Outside text (a network name, a device name, a service's error) cannot split or forge a
    // line: what is printed is one line, whatever the text holds.
    void linesStayOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("printed");
        QTest::newRow("plain") << "wifi: could not join Home"
                               << "wifi: could not join Home";
        QTest::newRow("non-ASCII kept") << "join Café 🙂"
                                        << "join Café 🙂";
        QTest::newRow("forged line") << "join Home\nDevice settings: line 1: ok"
                                     << "join Home\\nDevice settings: line 1: ok";
        QTest::newRow("carriage return") << "a\r\nb"
                                         << "a\\r\\nb";
        QTest::newRow("tab") << "a\tb"
                             << "a\\tb";
        QTest::newRow("terminal escape") << "a\x1b[2Jb"
                                         << "a\\x1b[2Jb";
        QTest::newRow("NUL and DEL") << QString("a") + QChar(0) + "b\x7f"
                                     << "a\\x00b\\x7f";
        QTest::newRow("next line (C1)") << QString("a") + QChar(0x85) + "b"
                                        << "a\\x85b";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b"
                                             << "a\\u2029b";
        QTest::newRow("unpaired surrogate") << QString("a") + QChar(0xD800) + "b"
                                            << "a\\ud800b";
    }
    void linesStayOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, printed);
        const QStringList lines = printedDuring([&] { Diagnostics::line(text); });
        QCOMPARE(lines, QStringList { printed });
    }

    // Raw bytes from the air (an SSID) show what they are: invalid UTF-8 byte by byte, so two
    // different names never print alike.
    void outsideBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("Home") << "Home";
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xf0\x9f\x99\x82") << "Café 🙂";
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xe9") << "Caf\\xe9";
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << "a\\xc0\\xaf";
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << "\\xed\\xa0\\x80";
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xf4\\x90\\x80\\x80";
        QTest::newRow("cut short") << QByteArray("ab\xe2\x82") << "ab\\xe2\\x82";
        QTest::newRow("line feed") << QByteArray("a\nb") << "a\\nb";
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << "a\\x00b";
    }
    void outsideBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Diagnostics::fromOutsideBytes(bytes), text);
    }

    // A problem that outside input repeats at any rate costs one line per window: the first at
    // once, then the latest with the number of those not printed, and after a quiet window the
    // next is printed at once again.
    void repeatedLinesAreCounted()
    {
        KnobGuard window(&Diagnostics::setRepeatWindowMs, Diagnostics::repeatWindowMs(), 200);
        QStringList lines;
        const auto connection = connect(Diagnostics::instance(), &Diagnostics::printed, this,
            [&](const QString &line) { lines << line; });
        Diagnostics::lineCounted("health", "bad health 1");
        for (int i = 2; i <= 121; ++i)
            Diagnostics::lineCounted("health", QStringLiteral("bad health %1").arg(i));
        Diagnostics::lineCounted("list", "bad list"); // subjects are apart
        QCOMPARE(lines, (QStringList { "bad health 1", "bad list" }));
        QTRY_COMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), "bad health 121 (… 120 more since the last report)");
        // A text with a "%1" of its own is printed as it is.
        Diagnostics::lineCounted("health", "bad %1 health");
        QTRY_COMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), "bad %1 health (… 1 more since the last report)");
        // Quiet for a window: the next is news again.
        QTest::qWait(3 * Diagnostics::repeatWindowMs());
        QCOMPARE(lines.size(), 4);
        Diagnostics::lineCounted("health", "bad health again");
        QCOMPARE(lines.last(), "bad health again");
        disconnect(connection);
    }

    // A problem met at every poll is printed once until it changes or goes away.
    void lineOnce()
    {
        // Seven lines are offered and four printed: A, B, the changed A, and the changed A again
        // after resolved("a") forgot it. The last B stays silent, since resolving one subject
        // leaves the other remembered.
        const QStringList lines = printedDuring([] {
            Diagnostics::lineOnce("a", "A broken");
            Diagnostics::lineOnce("a", "A broken");
            Diagnostics::lineOnce("b", "B broken"); // subjects are apart
            Diagnostics::lineOnce("a", "A broken otherwise");
            Diagnostics::lineOnce("a", "A broken otherwise");
            Diagnostics::resolved("a");
            Diagnostics::lineOnce("a", "A broken otherwise");
            Diagnostics::lineOnce("b", "B broken");
        });
        QCOMPARE(lines,
            (QStringList { "A broken", "B broken", "A broken otherwise", "A broken otherwise" }));
    }
};

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
