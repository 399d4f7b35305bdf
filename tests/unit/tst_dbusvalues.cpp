#include "connectivityrecords.h"
#include "dbusvalues.h"
#include "rawpeer.h"
#include "wirewriter.h"

#include <QDBusMessage>
#include <QTest>

#include <unistd.h>

namespace {

const QByteArray testInterface = "com.Tavra.Test";

// A variant holding a variant ... `depth` times, innermost a "u".
void nestedVariant(WireWriter &w, int depth, quint32 value)
{
    if (depth == 0) {
        w.signature("u");
        w.uint32(value);
        return;
    }
    w.signature("v");
    nestedVariant(w, depth - 1, value);
}

} // namespace

// Received values become plain Qt values, whatever a peer sends: also types this connection
// cannot read, and deep nesting.
class TestDbusValues : public QObject
{
    Q_OBJECT

    std::unique_ptr<RawPeer> peer;
    QList<QDBusMessage> received;

    // Sends one signal from the raw end and returns it as QtDBus delivered it.
    QDBusMessage roundTrip(const QByteArray &signature, const QByteArray &body)
    {
        received.clear();
        if (!peer->sendSignal("/t", testInterface, "Probe", signature, body))
            return {};
        QTest::qWaitFor([this] { return !received.isEmpty(); }, 10000);
        return received.value(0);
    }

private slots:
    void onReceived(const QDBusMessage &message) { received << message; }

    void init()
    {
        peer = std::make_unique<RawPeer>();
        QVERIFY(peer->isReady());
        QVERIFY(peer->connection().connect(QString(), QString(), QString::fromLatin1(testInterface),
            QString(), this, SLOT(onReceived(QDBusMessage))));
    }
    void cleanup() { peer.reset(); }

    // Unix file descriptors on a connection that did not negotiate passing them: QtDBus cannot
    // read them. They are stepped over (read as nothing); the rest of the value is kept.
    void unixFileDescriptors_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QVariant>("expected");
        {
            WireWriter w;
            const auto a = w.beginArray(4);
            w.uint32(0);
            w.uint32(1);
            w.endArray(a);
            QTest::newRow("array")
                << QByteArray("ah") << w.data << QVariant(QVariantList { QVariant(), QVariant() });
        }
        {
            WireWriter w;
            w.uint32(0);
            w.uint32(7);
            QTest::newRow("structure")
                << QByteArray("(hu)") << w.data << QVariant(QVariantList { QVariant(), 7u });
        }
        {
            WireWriter w;
            const auto a = w.beginArray(8);
            w.align(8);
            w.string("k");
            w.uint32(0);
            w.endArray(a);
            QTest::newRow("map") << QByteArray("a{sh}") << w.data
                                 << QVariant(QVariantMap { { "k", QVariant() } });
        }
        {
            WireWriter w;
            const auto a = w.beginArray(8);
            for (quint32 i = 0; i < 2; ++i) {
                w.align(8);
                w.uint32(0);
                w.string("after");
            }
            w.endArray(a);
            QTest::newRow("array of structures")
                << QByteArray("a(hs)") << w.data
                << QVariant(QVariantList { QVariantList { QVariant(), "after" },
                       QVariantList { QVariant(), "after" } });
        }
    }
    void unixFileDescriptors()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, body);
        QFETCH(QVariant, expected);
        const QDBusMessage message = roundTrip(signature, body);
        QCOMPARE(message.signature(), QString::fromLatin1(signature));
        ::alarm(30); // before the fix the decoder never returned
        const ConnectivitySignalFields fields = ConnectivitySignalFields::from(message);
        ::alarm(0);
        QCOMPARE(fields.values.size(), 1);
        QCOMPARE(fields.values.first(), expected);
    }

    void deeplyNestedVariants()
    {
        WireWriter w;
        const auto a = w.beginArray(1);
        nestedVariant(w, 30, 5);
        nestedVariant(w, 1, 6);
        w.endArray(a);
        const QDBusMessage message = roundTrip("av", w.data);
        QCOMPARE(message.signature(), QStringLiteral("av"));
        const ConnectivitySignalFields fields = ConnectivitySignalFields::from(message);
        QCOMPARE(fields.values, (QVariantList { QVariantList { 5u, 6u } }));
    }
};

QTEST_GUILESS_MAIN(TestDbusValues)
#include "tst_dbusvalues.moc"
