/*
 * Checks three independent pieces: a generic pair's equality and hash, the navigator that shows
 * pages through a registered callback and signals its listeners, and the printer that suppresses
 * repeated lines. The navigator is one shared instance, so the page tests begin with
 * resetForTest(). A page callback is registered together with an owner object, and pushing a route
 * calls it; what the callbacks append to local lists shows who was asked and how often.
 */
#include "diagnostics.h"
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
