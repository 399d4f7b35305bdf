/*
 * Drives the process-wide proxy through a real private system bus, with either a simulator or a
 * mock playing the connectivity manager at the other end. A slot typically starts a service,
 * attaches signal spies, subscribes to the streams it needs, sends the simulator a text command
 * and compares what the spies caught. The asynchronous calls and property reads go through one
 * helper that runs the event loop until the callback has answered. The bus and the proxy are
 * shared by the slots, so subscriptions carry over from one slot to the next. Qt Test runs slots
 * in declaration order and the first ones depend on that: one needs a proxy without subscriptions,
 * the next a bus where nobody owns the service name.
 */
#include "comtavraconnectivitymanager.h"
#include "dbusclient.h"
#include "devicesbus.h"
#include "diagnostics.h"
#include "knobguard.h"
#include "statusbarwidget.h"
#include "watchinfo.h"

#include <QDBusMetaType>

#include <QSignalSpy>
#include <QTest>
#include <optional>

// The connectivity-manager proxy against the simulator and dbusmock on a private system bus.
class TestDevicesProxy : public QObject
{
    Q_OBJECT

    template<typename T>
    static CallResult<T> await(std::function<void(QObject *, ResultCallback<T>)> start)
    {
        // The callback writes here by reference. The context object is declared after it and so is
        // destroyed first, which means the result still exists while the context is being torn
        // down.
        std::optional<CallResult<T>> result;
        QObject context;
        start(&context, [&](const CallResult<T> &r) { result = r; });
        // Runs the event loop while waiting, which is what lets the reply arrive in this same
        // thread. After 10 seconds the caller gets an ordinary failed result named test.Timeout,
        // so a hanging call shows up in the caller's own comparison instead of blocking the run.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return CallResult<T>::failure(
                QStringLiteral("test.Timeout"), QStringLiteral("no answer"));
        return *result;
    }

    // One instance serves the whole run, so a subscription made in one slot is still there in
    // later ones. Spies, in contrast, are local to a slot and start at zero.
    static ComTavraConnectivityManager *proxy() { return ComTavraConnectivityManager::instance(); }

    using Stream = ComTavraConnectivityManager::Stream;
    // Goes through the singleton, so repeating a stream that an earlier slot already asked for is
    // normal here. The first slot checks that asking twice leaves a single entry in the set of
    // subscribed members.
    static void subscribe(std::initializer_list<Stream> streams)
    {
        for (Stream stream : streams)
            proxy()->subscribe(stream);
    }

    // Maps a member name from a test table to the typed call. The address is dropped for the two
    // unpair calls, and a name that matches none of the first three ends up as UnpairBiosensor, so
    // a misspelt table row would not be noticed here.
    static CallResult<bool> callMethod(const QString &member, const QString &address)
    {
        // The result type is spelled out because a lambda cannot be deduced as a std::function of
        // the matching callback type. Capturing by reference is enough, since await does not
        // return before the answer or the timeout.
        return await<bool>([&](QObject *ctx, ResultCallback<bool> done) {
            if (member == QLatin1String("PairScale"))
                proxy()->callPairScale(address, ctx, done);
            else if (member == QLatin1String("UnpairScale"))
                proxy()->callUnpairScale(ctx, done);
            else if (member == QLatin1String("PairBiosensor"))
                proxy()->callPairBiosensor(address, ctx, done);
            else
                proxy()->callUnpairBiosensor(ctx, done);
        });
    }

    // Reads the property afresh through the proxy on each use, so a slot can change the value on
    // the service side and compare again.
    static CallResult<QString> version()
    {
        return await<QString>(
            [](QObject *ctx, ResultCallback<QString> done) { proxy()->getVersion(ctx, done); });
    }

    // Every connection's match rules on the private bus, by unique name (the bus's statistics
    // interface).
    QMap<QString, QStringList> matchRules() const
    {
        // A blocking call to the bus daemon itself, made on the private bus's own connection and
        // not through the proxy, so looking at the rules adds no rule for the manager's interface.
        const QDBusMessage reply = m_bus.bus.connection().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Debug.Stats"),
            QStringLiteral("GetAllMatchRules")));
        // Taking the argument with value(0) gives an invalid variant when the reply carries none,
        // and the cast then yields an empty map. Callers therefore check that the name they look
        // for is present before drawing conclusions from an empty list.
        return qdbus_cast<QMap<QString, QStringList>>(reply.arguments().value(0));
    }

    // Keeps the rules whose text contains the quoted interface clause. It is a plain substring
    // match, so it relies on the bus writing its rules in the form interface='name'.
    static QStringList managerRules(const QStringList &rules)
    {
        return rules.filter(
            QStringLiteral("interface='%1'").arg(ComTavraConnectivityManager::interfaceName));
    }

    // The unique name of the connection the proxy's signals arrive on.
    QString receiverName() const
    {
        // Finds the receiver by its effect: it is the first connection, in order of unique name,
        // that holds a rule for the manager's interface. Something must have been subscribed
        // before, otherwise the result is an empty string.
        const QMap<QString, QStringList> rules = matchRules();
        for (auto it = rules.begin(); it != rules.end(); ++it) {
            if (!managerRules(it.value()).isEmpty())
                return it.key();
        }
        return {};
    }

    // Returns the whole result, not just the list, because slots check the error name as well as
    // the elements.
    static CallResult<QList<BiosensorElement>> biosensor()
    {
        return await<QList<BiosensorElement>>(
            [](QObject *ctx, ResultCallback<QList<BiosensorElement>> done) {
                proxy()->getBiosensor(ctx, done);
            });
    }

private slots:
    // Qt Test runs this once before the other slots, and a failure here keeps them from running.
    // The bus then stays up for the whole run while services on it come and go.
    void initTestCase() { QVERIFY(m_bus.start()); }

    // Connecting to a stream's Qt signal touches no bus (connectNotify must not re-enter
    // connection code); the subscription is the explicit first-use step, made once.
    void subscribingIsAnExplicitStep()
    {
        QVERIFY(m_bus.startDevsim());
        QSignalSpy health(proxy(), &ComTavraConnectivityManager::scaleHealth);
        QSignalSpy errors(proxy(), &ComTavraConnectivityManager::scaleHealthError);
        // Holds only while no earlier slot has subscribed, so this slot has to stay ahead of those
        // that do. Both spies are already connected at this point, which shows that connecting
        // alone subscribes to nothing.
        QVERIFY(proxy()->subscribedMembers().isEmpty());
        m_bus.devsim(QStringLiteral("scale-health 1"));
        // Proving that nothing arrives needs a fixed wait, as there is no event to wait for.
        QTest::qWait(300);
        QCOMPARE(health.size(), 0);

        // The stream is named twice on purpose: the set must hold it once.
        subscribe({ Stream::ScaleHealth, Stream::ScaleHealth });
        QCOMPARE(proxy()->subscribedMembers(), QSet<QString> { QStringLiteral("ScaleHealth") });
        m_bus.devsim(QStringLiteral("scale-health 2"));
        // The signal with value 1 was sent before the subscription and must not turn up later. The
        // only record is the one for 2, which decodes to deviceLost.
        QTRY_COMPARE(health.size(), 1);
        QCOMPARE(health.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::deviceLost);
        // The next slot needs the service name to be without an owner, so the simulator must not
        // be left running.
        m_bus.stopAll();
    }

    // First, while nothing owns the name: every call fails with the bus's ServiceUnknown, and
    // streams listened to now start delivering once the service appears.
    void serviceNotRunning()
    {
        QSignalSpy health(proxy(), &ComTavraConnectivityManager::scaleHealth);
        // Made while the name has no owner. The same subscription has to deliver once the
        // simulator appears below, without a second call.
        subscribe({ Stream::ScaleHealth });
        for (const char *member :
            { "PairScale", "UnpairScale", "PairBiosensor", "UnpairBiosensor" }) {
            const CallResult<bool> r
                = callMethod(QString::fromLatin1(member), QStringLiteral("C4:7C:8D:6A:10:01"));
            QVERIFY(!r.ok());
            QCOMPARE(r.errorName, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
        }
        // Property reads must report the missing service under the same bus error name as method
        // calls do.
        QCOMPARE(version().errorName, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
        QCOMPARE(
            biosensor().errorName, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));

        // No new subscribe call follows: the record for value 2 can only come through a
        // subscription that was made before this service existed.
        QVERIFY(m_bus.startDevsim());
        m_bus.devsim(QStringLiteral("scale-health 2"));
        QTRY_COMPARE(health.size(), 1);
        QCOMPARE(health.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::deviceLost);
    }

    void methods_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");
        // The expected column is the boolean in the reply, not whether the call worked. Pairing
        // 00:00:00:00:00:00 is a successful call that answers false.
        QTest::newRow("pair a published scale") << "PairScale"
                                                << "C4:7C:8D:6A:10:01" << true;
        QTest::newRow("pair an unknown scale") << "PairScale"
                                               << "00:00:00:00:00:00" << false;
        // The address stays empty because callMethod does not pass one on for unpairing.
        QTest::newRow("unpair scale") << "UnpairScale"
                                      << "" << true;
        QTest::newRow("pair a published biosensor") << "PairBiosensor"
                                                    << "E8:1A:22:0B:77:02" << true;
        // The quote has to travel as plain text: the service answers false for the odd address,
        // and the call itself must not fail.
        QTest::newRow("pair an address with a quote") << "PairBiosensor"
                                                      << "E8:1A:'22" << false;
        QTest::newRow("unpair biosensor") << "UnpairBiosensor"
                                          << "" << true;
    }

    void methods()
    {
        QFETCH(QString, member);
        QFETCH(QString, address);
        QFETCH(bool, expected);
        // Starting the simulator stops the one that is running, so a row does not work on the
        // process that answered the row before it.
        QVERIFY(m_bus.startDevsim());
        const CallResult<bool> r = callMethod(member, address);
        // Has to come before the value is dereferenced: the value is an optional, and this check
        // leaves the slot when the call failed.
        QVERIFY2(r.ok(), qPrintable(r.errorMessage));
        QCOMPARE(*r.value, expected);
    }

    // The outcome of pairing is learnt from the health signal that follows.
    void pairingIsFollowedByHealth()
    {
        QVERIFY(m_bus.startDevsim());
        QSignalSpy scale(proxy(), &ComTavraConnectivityManager::scaleHealth);
        QSignalSpy bio(proxy(), &ComTavraConnectivityManager::biosensorHealth);
        // Subscribed before pairing, because a signal that is sent before the subscription exists
        // is lost.
        subscribe({ Stream::ScaleHealth, Stream::BiosensorHealth });
        // Falling back to false makes a failed call and a refused pairing fail the same check.
        QVERIFY(callMethod(QStringLiteral("PairScale"), QStringLiteral("C4:7C:8D:6A:10:02"))
                    .value.value_or(false));
        QTRY_COMPARE(scale.size(), 1);
        QCOMPARE(scale.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::paired);
        QVERIFY(callMethod(QStringLiteral("PairBiosensor"), QStringLiteral("E8:1A:22:0B:77:02"))
                    .value.value_or(false));
        // Pairing the biosensor leads to three health signals, and only the last of them tells the
        // outcome, hence index 2 below. Scale pairing above is expected to give a single one.
        QTRY_COMPARE(bio.size(), 3);
        QCOMPARE(bio.at(2).at(0).value<ComTavraConnectivityManagerBiosensorHealth>().status(),
            biosensorStatus::connected);
        QCOMPARE(
            toText(bio.at(2).at(0).value<ComTavraConnectivityManagerBiosensorHealth>().status()),
            QStringLiteral("biosensorStatus.connected"));
    }

    void properties()
    {
        QVERIFY(m_bus.startDevsim());
        QCOMPARE(version().value.value_or(QString()), QStringLiteral("1.4.2-sim"));
        // Changes the property while the service keeps running. The second read must return the
        // new text, so a value remembered from the first read would fail here. The space in the
        // text also shows that the command takes more than one word as the version.
        m_bus.devsim(QStringLiteral("version 2.0 beta"));
        QCOMPARE(version().value.value_or(QString()), QStringLiteral("2.0 beta"));

        const auto list = biosensor();
        QVERIFY(list.ok());
        QCOMPARE(*list.value,
            (QList<BiosensorElement> {
                { QStringLiteral("battery"), 1, QStringLiteral("charge"), 85 } }));
        // The fallback in the comparison below is a list with one default element. A failed read
        // therefore differs from the expected empty list and cannot pass for one.
        m_bus.devsim(QStringLiteral("biosensor-empty"));
        QCOMPARE(
            biosensor().value.value_or(QList<BiosensorElement> { {} }), QList<BiosensorElement>());
    }

    // Replies that do not have the promised shape fail with an error that names what was wrong.
    void malformedReplies()
    {
        // The mock is used because it can be told to answer with types of the test's choosing.
        // Each member set up below is wrong in its own way: an integer where a boolean belongs, a
        // raised error, an integer as version and a string list as biosensor.
        QVERIFY(m_bus.startMock());
        const QString iface = DevicesBus::managerInterface;
        m_bus.mock(QStringLiteral("AddMethod"),
            { iface, QStringLiteral("PairScale"), QStringLiteral("s"), QStringLiteral("i"),
                QStringLiteral("ret = 7") });
        m_bus.mock(QStringLiteral("AddMethod"),
            { iface, QStringLiteral("UnpairScale"), QString(), QStringLiteral("b"),
                QStringLiteral("raise dbus.exceptions.DBusException('busy', "
                               "name='com.Tavra.Connectivity.Error.Busy')") });
        // The mock takes the value as a D-Bus variant, so it is wrapped in QDBusVariant. Without
        // the wrapper Qt would marshal a bare int32 instead of type v.
        m_bus.mock(QStringLiteral("AddProperty"),
            { iface, QStringLiteral("Version"),
                QVariant::fromValue(QDBusVariant(QVariant(qint32(3)))) });
        m_bus.mock(QStringLiteral("AddProperty"),
            { iface, QStringLiteral("Biosensor"),
                QVariant::fromValue(QDBusVariant(QVariant(QStringList { QStringLiteral("x") }))) });

        const CallResult<bool> pair
            = callMethod(QStringLiteral("PairScale"), QStringLiteral("C4:7C:8D:6A:10:01"));
        QVERIFY(!pair.ok());
        // The bus call itself succeeded with the integer 7, so this error is the proxy's own
        // verdict on the reply's signature. The message has to name the full member, which is what
        // tells a reader of the log which call went wrong.
        QCOMPARE(pair.errorName, ComTavraConnectivityManager::replySignatureError);
        QVERIFY2(
            pair.errorMessage.contains(QLatin1String("com.Tavra.Connectivity.Manager.PairScale")),
            qPrintable(pair.errorMessage));

        // An error raised by the service is not a shape problem, so its name must come through
        // untouched and not be replaced by the proxy's own signature error.
        const CallResult<bool> unpair = callMethod(QStringLiteral("UnpairScale"), {});
        QCOMPARE(unpair.errorName, QStringLiteral("com.Tavra.Connectivity.Error.Busy"));

        const CallResult<QString> v = version();
        QVERIFY(!v.ok());
        QCOMPARE(v.errorName, ComTavraConnectivityManager::propertySignatureError);
        QVERIFY2(v.errorMessage.contains(QLatin1String("com.Tavra.Connectivity.Manager.Version")),
            qPrintable(v.errorMessage));

        const auto b = biosensor();
        QCOMPARE(b.errorName, ComTavraConnectivityManager::propertySignatureError);
        QVERIFY2(b.errorMessage.contains(QLatin1String("com.Tavra.Connectivity.Manager.Biosensor")),
            qPrintable(b.errorMessage));

        // A method the service does not have: the bus's error name, unchanged.
        QCOMPARE(callMethod(QStringLiteral("PairBiosensor"), QStringLiteral("x")).errorName,
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }

    void streamsDeliverRecords()
    {
        QVERIFY(m_bus.startDevsim());
        QSignalSpy scales(proxy(), &ComTavraConnectivityManager::availableScales);
        QSignalSpy bios(proxy(), &ComTavraConnectivityManager::availableBiosensors);
        QSignalSpy bioHealth(proxy(), &ComTavraConnectivityManager::biosensorHealth);
        QSignalSpy data(proxy(), &ComTavraConnectivityManager::scaleData);
        QSignalSpy scaleHealth(proxy(), &ComTavraConnectivityManager::scaleHealth);
        subscribe({ Stream::AvailableScales, Stream::AvailableBiosensors, Stream::BiosensorHealth,
            Stream::ScaleData, Stream::ScaleHealth });

        m_bus.devsim(QStringLiteral("publish"));
        // The lists are compared without waiting once both health signals are in. This relies on
        // publish sending the two lists before the two health values.
        QTRY_COMPARE(scaleHealth.size(), 1);
        QTRY_COMPARE(bioHealth.size(), 1);
        QCOMPARE(scales.size(), 1);
        QCOMPARE(bios.size(), 1);
        const auto s = scales.at(0).at(0).value<ComTavraConnectivityManagerAvailableScales>();
        QCOMPARE(s.body(),
            (QList<DeviceListElement> {
                { QStringLiteral("Tavra Scale S1"), QStringLiteral("C4:7C:8D:6A:10:01") },
                { QStringLiteral("Tavra Scale S2"), QStringLiteral("C4:7C:8D:6A:10:02") } }));
        // The record carries the sender's bus name as the bus reports the current owner, together
        // with the path, interface and member the signal was sent with.
        QCOMPARE(s.sender, m_bus.ownerOf());
        QCOMPARE(s.path, DevicesBus::managerPath);
        QCOMPARE(s.interface, DevicesBus::managerInterface);
        QCOMPARE(s.member, QStringLiteral("AvailableScales"));
        // The device list is one argument holding two structures, so there is one raw value
        // although the body has two elements.
        QCOMPARE(s.values.size(), 1);
        QCOMPARE(
            bios.at(0).at(0).value<ComTavraConnectivityManagerAvailableBiosensors>().body().size(),
            1);
        QCOMPARE(scaleHealth.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::paired);
        QCOMPARE(bioHealth.at(0).at(0).value<ComTavraConnectivityManagerBiosensorHealth>().status(),
            biosensorStatus::connected);

        // An empty list is a record with an empty body.
        m_bus.devsim(QStringLiteral("scales 0"));
        QTRY_COMPARE(scales.size(), 2);
        QVERIFY(scales.at(1)
                    .at(0)
                    .value<ComTavraConnectivityManagerAvailableScales>()
                    .body()
                    .isEmpty());

        // The words follow the fields of the structure: 72.456, then 2, then 65533, which is
        // 0xFFFD, then 1 and 0 as true and false. The third field is an unsigned 16-bit type (q),
        // and 65533 would read as -3 if it were taken as signed.
        m_bus.devsim(QStringLiteral("scale-data 72.456 2 65533 1 0"));
        QTRY_COMPARE(data.size(), 1);
        const auto d = data.at(0).at(0).value<ComTavraConnectivityManagerScaleData>();
        QCOMPARE(d.body(), (ScaleDataValue { 72.456, 2, 0xFFFD, true, false }));
        // The parentheses matter: the five fields travel as one structure. The same types as five
        // separate arguments give duqbb, which the next slot expects to be refused.
        QCOMPARE(d.signature, QStringLiteral("(duqbb)"));

        // Values outside the enumerations decode to unknown instead of indexing past the end.
        m_bus.devsim(QStringLiteral("scale-health 6"));
        // Fits in 32 bits unsigned but is above 2147483647, so a conversion to a signed int would
        // give a negative number, -294967296. A check against the upper end alone would let that
        // through.
        m_bus.devsim(QStringLiteral("biosensor-health 4000000000"));
        QTRY_COMPARE(scaleHealth.size(), 2);
        QTRY_COMPARE(bioHealth.size(), 2);
        const auto unknownScale
            = scaleHealth.at(1).at(0).value<ComTavraConnectivityManagerScaleHealth>();
        // The raw number stays readable in the body even though the status is unknown.
        QCOMPARE(unknownScale.body(), 6u);
        QCOMPARE(unknownScale.status(), scaleStatus::unknown);
        QCOMPARE(bioHealth.at(1).at(0).value<ComTavraConnectivityManagerBiosensorHealth>().status(),
            biosensorStatus::unknown);
    }

    void wrongSignatureIsAnErrorEvent_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QVariantList>("values");
        // Carries the right types and plausible values, but without the enclosing structure, so
        // the signature is duqbb and not (duqbb).
        QTest::newRow("ScaleData as five arguments")
            << "ScaleData"
            << "duqbb" << QVariantList { 72.5, 1, 0, true, false };
        QTest::newRow("ScaleData without a structure") << "ScaleData"
                                                       << "d" << QVariantList { 72.5 };
        // The value 3 would fit, yet the type must match exactly: an int32 (i) is not accepted
        // where a uint32 (u) is expected.
        QTest::newRow("ScaleHealth as int32") << "ScaleHealth"
                                              << "i" << QVariantList { 3 };
        QTest::newRow("ScaleHealth with two values") << "ScaleHealth"
                                                     << "uu" << QVariantList { 3, 3 };
        QTest::newRow("BiosensorHealth as string")
            << "BiosensorHealth"
            << "s" << QVariantList { QStringLiteral("connected") };
        QTest::newRow("AvailableScales as strings")
            << "AvailableScales"
            << "as" << QVariantList { QVariant(QStringList { QStringLiteral("S1") }) };
        // The lower edge: no arguments at all and an empty signature. The error event must still
        // arrive, with zero values.
        QTest::newRow("AvailableBiosensors without arguments") << "AvailableBiosensors"
                                                               << "" << QVariantList {};
    }

    void wrongSignatureIsAnErrorEvent()
    {
        QFETCH(QString, member);
        QFETCH(QString, signature);
        QFETCH(QVariantList, values);
        QVERIFY(m_bus.startMock());

        const QMetaObject *mo = proxy()->metaObject();
        // Only the first letter is lowered, so ScaleHealth becomes scaleHealth. With the member
        // itself this gives scaleHealth(ComTavraConnectivityManagerScaleHealth) and
        // scaleHealthError(ConnectivitySignalError), so a new stream has to follow this naming to
        // be tested here.
        const QString stream = member.left(1).toLower() + member.mid(1);
        const QMetaMethod recordSignal = mo->method(mo->indexOfSignal(
            qPrintable(QStringLiteral("%1(ComTavraConnectivityManager%2)").arg(stream, member))));
        const QMetaMethod errorSignal = mo->method(mo->indexOfSignal(
            qPrintable(stream + QStringLiteral("Error(ConnectivitySignalError)"))));
        // A signature that is not found gives index -1 and an invalid method. Checking here
        // reports a naming mismatch directly, before a spy on nothing makes it look like a missing
        // signal.
        QVERIFY(recordSignal.isValid() && errorSignal.isValid());
        QSignalSpy records(proxy(), recordSignal);
        QSignalSpy errors(proxy(), errorSignal);
        subscribe({ Stream::AvailableScales, Stream::AvailableBiosensors, Stream::BiosensorHealth,
            Stream::ScaleData, Stream::ScaleHealth });

        QVERIFY(m_bus.mockEmit(member, signature, values));
        QTRY_COMPARE(errors.size(), 1);
        const auto error = errors.at(0).at(0).value<ConnectivitySignalError>();
        QCOMPARE(error.fields.member, member);
        QCOMPARE(error.fields.signature, signature);
        // A small message keeps its values: the row with five arguments must show five, the one
        // without arguments none.
        QCOMPARE(error.fields.values.size(), values.size());
        QVERIFY(error.message().contains(DevicesBus::managerInterface + QLatin1Char('.') + member));
        // Compared after the error event has arrived, so the same signal has been dealt with by
        // then and must not have been delivered as a record too.
        QCOMPARE(records.size(), 0);
    }

    // A device list holds what the devices page can show; beyond that it is refused with one
    // line before it is converted, and a signal of the wrong signature, of any size, is told
    // without its values being copied. Nothing reaches the stream as a record.
    void outsizedSignalsAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("devices"); // in the record; -1: refused
        QTest::addColumn<QString>("line"); // the proxy's line ("" none)
        QTest::addColumn<bool>("valuesKept"); // the error event copies the values (else omits them)
        // Only the member is filled in; the reason is appended per row. The 129-device row gives
        // "connectivity manager: AvailableScales signal refused: more than 128 devices in one
        // list".
        const QString refused = QStringLiteral("connectivity manager: %1 signal refused: ");
        // Both limits are inclusive and tested on either side: 128 devices pass and 129 do not, a
        // name of 256 characters passes and one of 257 does not. The 22 MB rows break the same
        // limits by far and must give the same wording.
        QTest::newRow("128 devices") << "many AvailableScales 128"
                                     << "AvailableScales" << 128 << "" << true;
        QTest::newRow("129 devices")
            << "many AvailableScales 129"
            << "AvailableScales" << -1
            << refused.arg("AvailableScales") + "more than 128 devices in one list" << false;
        QTest::newRow("22 MB of devices")
            << "huge AvailableBiosensors 22 list"
            << "AvailableBiosensors" << -1
            << refused.arg("AvailableBiosensors") + "more than 128 devices in one list" << false;
        QTest::newRow("a name of 256 characters") << "many AvailableBiosensors 1 256"
                                                  << "AvailableBiosensors" << 1 << "" << true;
        QTest::newRow("a name of 257 characters") << "many AvailableBiosensors 1 257"
                                                  << "AvailableBiosensors" << -1
                                                  << refused.arg("AvailableBiosensors")
                + "a device name or address of more than 256 characters"
                                                  << false;
        QTest::newRow("a name of 22 MB") << "huge AvailableScales 22 name"
                                         << "AvailableScales" << -1
                                         << refused.arg("AvailableScales")
                + "a device name or address of more than 256 characters"
                                         << false;
        // A wrong signature produces no line from the proxy itself, only the error event. Its size
        // decides just whether the values are kept: the small one keeps them, the 22 MB ones below
        // leave them out.
        QTest::newRow("small wrong signature") << "many BiosensorHealth 3"
                                               << "BiosensorHealth" << -1 << "" << true;
        QTest::newRow("22 MB wrong signature, devices") << "huge BiosensorHealth 22 list"
                                                        << "BiosensorHealth" << -1 << "" << false;
        QTest::newRow("22 MB wrong signature, strings") << "huge ScaleHealth 22 strings"
                                                        << "ScaleHealth" << -1 << "" << false;
        QTest::newRow("22 MB wrong signature, one string") << "huge ScaleData 22 name"
                                                           << "ScaleData" << -1 << "" << false;
    }

    void outsizedSignalsAreRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, member);
        QFETCH(int, devices);
        QFETCH(QString, line);
        QFETCH(bool, valuesKept);
        QVERIFY(m_bus.startDevsim());
        subscribe({ Stream::AvailableScales, Stream::AvailableBiosensors, Stream::BiosensorHealth,
            Stream::ScaleData, Stream::ScaleHealth });
        const QMetaObject *mo = proxy()->metaObject();
        const QString stream = member.left(1).toLower() + member.mid(1);
        QSignalSpy records(proxy(),
            mo->method(mo->indexOfSignal(qPrintable(
                QStringLiteral("%1(ComTavraConnectivityManager%2)").arg(stream, member)))));
        QSignalSpy errors(proxy(),
            mo->method(mo->indexOfSignal(
                qPrintable(stream + QStringLiteral("Error(ConnectivitySignalError)")))));
        QVERIFY(records.isValid() && errors.isValid());

        // Each row its own subject window: a line is printed at once.
        KnobGuard window(&Diagnostics::setRepeatWindowMs, Diagnostics::repeatWindowMs(), 1);
        // Far longer than the 1 ms window set above, so a line printed by an earlier row no longer
        // counts as a repeat when this row's command is sent.
        QTest::qWait(20);
        QStringList lines;
        const auto watch = connect(Diagnostics::instance(), &Diagnostics::printed, this,
            [&](const QString &text) { lines << text; });
        m_bus.devsim(command);
        // The counts below are compared once, without retrying, so whatever the command set off
        // must have reached the spies by the time this returns.
        QVERIFY(DevicesBus::caughtUp(proxy()));
        // The lambda holds a local list by reference, while its context is the test object, which
        // outlives this slot. The connection therefore has to be cut by hand.
        disconnect(watch);

        if (devices >= 0) {
            QCOMPARE(errors.size(), 0);
            QCOMPARE(records.size(), 1);
            const QVariant received = records.at(0).at(0);
            // The two streams have different record types. Converting both to the common record
            // type gives the conditional expression a single type, so one set of checks serves
            // either list.
            const auto record = member == QLatin1String("AvailableScales")
                ? ConnectivitySignalRecord<QList<DeviceListElement>>(
                    received.value<ComTavraConnectivityManagerAvailableScales>())
                : ConnectivitySignalRecord<QList<DeviceListElement>>(
                    received.value<ComTavraConnectivityManagerAvailableBiosensors>());
            QCOMPARE(record.body().size(), devices);
            QCOMPARE(record.values.size(), 1);
            return;
        }
        QCOMPARE(records.size(), 0);
        QCOMPARE(errors.size(), 1);
        const auto error = errors.at(0).at(0).value<ConnectivitySignalError>();
        QCOMPARE(error.fields.member, member);
        // The flag and the list must agree. A reader can then tell values that were left out from
        // a signal that had none.
        QCOMPARE(error.fields.valuesOmitted, !valuesKept);
        QCOMPARE(error.fields.values.isEmpty(), !valuesKept);
        if (line.isEmpty()) {
            QVERIFY(lines.filter(QStringLiteral("connectivity manager")).isEmpty());
        } else {
            QCOMPARE(lines.filter(QStringLiteral("connectivity manager")), QStringList { line });
            // Takes the text after the last colon and space, for example "more than 128 devices in
            // one list": the event must give the same reason as the printed line.
            QVERIFY(error.message().endsWith(line.section(QStringLiteral(": "), -1)));
        }
    }

    // The manager's signals are asked for on the receiver's own connection: the connection the
    // shell's bus clients share (whose library converts a message as it arrives) holds no match
    // rule for them.
    void signalsStayOffTheSharedConnection()
    {
        QVERIFY(m_bus.startDevsim());
        subscribe({ Stream::AvailableScales, Stream::AvailableBiosensors, Stream::BiosensorHealth,
            Stream::ScaleData, Stream::ScaleHealth });
        const QMap<QString, QStringList> rules = matchRules();
        const QString shared = DbusClient::connection().baseService();
        // Checked first because looking up a missing name also gives an empty list, and the next
        // comparison would then pass without proving anything.
        QVERIFY(rules.contains(shared));
        QCOMPARE(managerRules(rules.value(shared)), QStringList());
        const QString receiver = receiverName();
        QVERIFY(!receiver.isEmpty() && receiver != shared);
        const QStringList own = managerRules(rules.value(receiver));
        // One rule for each of the five streams, although earlier slots have asked for the same
        // streams before: repeated subscriptions must not add rules.
        QCOMPARE(own.size(), 5);
        // Filtering leaves the list unchanged only if every rule names the service as sender, so
        // the bus itself already holds back broadcasts from others.
        QCOMPARE(own.filter(QStringLiteral("sender='com.Tavra.Connectivity.Manager'")), own);
    }

    // 22 MB of strings, or one string of 22 MB, where a health value belongs: the status bar
    // tells it in one line, and the next good signal is taken as ever.
    void hugeSignalsLeaveTheShellWorking_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("good");
        // The placeholder takes the signature that arrived: as for many strings, s for a single
        // one. The text is compared in full, so a change to the wording of the status bar's line
        // has to be made here too.
        const QString scale = QStringLiteral("scale health: signal com.Tavra.Connectivity.Manager."
                                             "ScaleHealth has signature \"%1\", expected \"u\"");
        const QString bio = QStringLiteral("biosensor health: signal com.Tavra.Connectivity."
                                           "Manager.BiosensorHealth has signature \"%1\", expected "
                                           "\"u\"");
        QTest::newRow("scale health as 22 MB of strings")
            << "huge ScaleHealth 22 strings" << scale.arg("as") << "scale-health 4";
        QTest::newRow("scale health as a string of 22 MB")
            << "huge ScaleHealth 22 string" << scale.arg("s") << "scale-health 4";
        QTest::newRow("biosensor health as 22 MB of strings")
            << "huge BiosensorHealth 22 strings" << bio.arg("as") << "biosensor-health 3";
        QTest::newRow("biosensor health as a string of 22 MB")
            << "huge BiosensorHealth 22 string" << bio.arg("s") << "biosensor-health 3";
    }

    void hugeSignalsLeaveTheShellWorking()
    {
        QFETCH(QString, command);
        QFETCH(QString, line);
        QFETCH(QString, good);
        QVERIFY(m_bus.startDevsim());
        // Built before the command is sent, so it is listening when the oversized signal arrives.
        // This slot makes no subscribe call of its own.
        StatusBarWidget bar;
        QSignalSpy scale(proxy(), &ComTavraConnectivityManager::scaleHealth);
        QSignalSpy bio(proxy(), &ComTavraConnectivityManager::biosensorHealth);
        QSignalSpy scaleErrors(proxy(), &ComTavraConnectivityManager::scaleHealthError);
        QSignalSpy bioErrors(proxy(), &ComTavraConnectivityManager::biosensorHealthError);
        KnobGuard window(&Diagnostics::setRepeatWindowMs, Diagnostics::repeatWindowMs(), 1);
        QTest::qWait(20);
        QStringList lines;
        const auto watch = connect(Diagnostics::instance(), &Diagnostics::printed, this,
            [&](const QString &text) { lines << text; });
        m_bus.devsim(command);
        QVERIFY(DevicesBus::caughtUp(proxy()));
        // The leading space and lower case match the prefixes "scale health" and "biosensor
        // health" but not a member name such as ScaleHealth.
        QCOMPARE(lines.filter(QStringLiteral(" health")), QStringList { line });
        // A row touches only one of the two streams, so adding both counts also catches an event
        // on the wrong one.
        QCOMPARE(scaleErrors.size() + bioErrors.size(), 1);
        const auto error = (scaleErrors.isEmpty() ? bioErrors : scaleErrors)
                               .at(0)
                               .at(0)
                               .value<ConnectivitySignalError>();
        QVERIFY(error.fields.valuesOmitted);
        QCOMPARE(scale.size() + bio.size(), 0);

        m_bus.devsim(good);
        QTRY_COMPARE(scale.size() + bio.size(), 1);
        disconnect(watch);
        // Whichever spy caught the good signal tells which indicator to check. The expected
        // indicator is computed from the received status, so the test does not fix what the
        // indicator looks like.
        if (!scale.isEmpty()) {
            QCOMPARE(bar.scaleIndicator(),
                StatusBarWidget::scaleIndicatorFor(
                    scale.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status()));
        } else {
            QCOMPARE(bar.biosensorIndicator(),
                StatusBarWidget::biosensorIndicatorFor(
                    bio.at(0).at(0).value<ComTavraConnectivityManagerBiosensorHealth>().status()));
        }
        // Still one line in total: the good signal must not print anything, and the oversized one
        // must not be told again.
        QCOMPARE(lines.filter(QStringLiteral(" health")).size(), 1);
    }

    void listenersSeeOnlyWhatArrivesWhileListening()
    {
        QVERIFY(m_bus.startDevsim());
        QSignalSpy first(proxy(), &ComTavraConnectivityManager::scaleHealth);
        QSignalSpy second(proxy(), &ComTavraConnectivityManager::scaleHealth);
        subscribe({ Stream::ScaleHealth });
        m_bus.devsim(QStringLiteral("scale-health 1"));
        m_bus.devsim(QStringLiteral("scale-health 5"));
        QTRY_COMPARE(first.size(), 2);
        QTRY_COMPARE(second.size(), 2);

        // Connected after two signals have gone by. It must see only the third, value 4 or
        // unpaired, as nothing is replayed to a new listener.
        QSignalSpy late(proxy(), &ComTavraConnectivityManager::scaleHealth);
        m_bus.devsim(QStringLiteral("scale-health 4"));
        QTRY_COMPARE(late.size(), 1);
        QCOMPARE(late.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::unpaired);
        // No retry is needed: Qt calls slots in the order they were connected, so these two had
        // the third signal before the late spy did.
        QCOMPARE(first.size(), 3);
        QCOMPARE(second.size(), 3);
    }

    void followsRestartedService()
    {
        QVERIFY(m_bus.startDevsim());
        QSignalSpy health(proxy(), &ComTavraConnectivityManager::scaleHealth);
        subscribe({ Stream::ScaleHealth });
        m_bus.devsim(QStringLiteral("scale-health 1"));
        QTRY_COMPARE(health.size(), 1);
        const QString before = m_bus.ownerOf();
        const QSet<QString> subscribed = proxy()->subscribedMembers();

        QVERIFY(m_bus.startDevsim()); // stops the running one first
        // A different owner proves that a new process took the name. Without this check the rest
        // could pass against the old one.
        QVERIFY(m_bus.ownerOf() != before);
        m_bus.devsim(QStringLiteral("scale-health 2"));
        QTRY_COMPARE(health.size(), 2);
        const auto record = health.at(1).at(0).value<ComTavraConnectivityManagerScaleHealth>();
        // The record must name the new owner, so a sender remembered from before the restart would
        // fail here, or would have kept the signal out altogether.
        QCOMPARE(record.sender, m_bus.ownerOf());
        QCOMPARE(record.status(), scaleStatus::deviceLost);
        QCOMPARE(proxy()->subscribedMembers(), subscribed);
    }

    void ignoresOtherSenders()
    {
        QVERIFY(m_bus.startDevsim());
        QVERIFY(m_bus.startMock(QStringLiteral("com.Tavra.Impostor"), QStringLiteral("impostor")));
        QSignalSpy health(proxy(), &ComTavraConnectivityManager::scaleHealth);
        QSignalSpy errors(proxy(), &ComTavraConnectivityManager::scaleHealthError);
        subscribe({ Stream::ScaleHealth });
        // Sent twice, once well formed and once with the wrong type. The first must not become a
        // record and the second must not become an error event, so the sender has to be ruled out
        // before the signature is judged.
        QVERIFY(m_bus.mockEmit(QStringLiteral("ScaleHealth"), QStringLiteral("u"), { 4 },
            QStringLiteral("com.Tavra.Impostor")));
        QVERIFY(m_bus.mockEmit(QStringLiteral("ScaleHealth"), QStringLiteral("i"), { 4 },
            QStringLiteral("com.Tavra.Impostor")));
        // Sent straight to the receiver's connection, where no match rule decides.
        m_bus.mock(QStringLiteral("EmitSignalDetailed"),
            { DevicesBus::managerInterface, QStringLiteral("ScaleHealth"), QStringLiteral("u"),
                QVariant::fromValue(QVariantList { 4u }),
                QVariantMap { { QStringLiteral("destination"), receiverName() } } },
            QStringLiteral("com.Tavra.Impostor"));
        // The genuine signal uses another value, so the record shows where it came from: 1 decodes
        // to idle, while the impostor's 4 would be unpaired.
        m_bus.devsim(QStringLiteral("scale-health 1"));
        QTRY_COMPARE(health.size(), 1);
        // Messages from different senders have no fixed order among themselves, so a late one from
        // the impostor gets time to show up before the count is compared again.
        QTest::qWait(200);
        QCOMPARE(health.size(), 1);
        QCOMPARE(health.at(0).at(0).value<ComTavraConnectivityManagerScaleHealth>().status(),
            scaleStatus::idle);
        QCOMPARE(errors.size(), 0);
        // The bus outlives this slot, so the extra service is taken down here.
        m_bus.bus.stopService(QStringLiteral("impostor"));
    }

    void watchInfoRedrawsForLowValues_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("redraw");
        // The limit is inclusive: 90 asks for a redraw and 91 does not. Zero and negative levels
        // count as low, while an empty list has no level to compare and asks for nothing.
        QTest::newRow("90 redraws") << "biosensor-level 90" << true;
        QTest::newRow("0 redraws") << "biosensor-level 0" << true;
        QTest::newRow("-5 redraws") << "biosensor-level -5" << true;
        QTest::newRow("91 does not") << "biosensor-level 91" << false;
        QTest::newRow("empty list does not") << "biosensor-empty" << false;
    }

    void watchInfoRedrawsForLowValues()
    {
        QFETCH(QString, command);
        QFETCH(bool, redraw);
        QVERIFY(m_bus.startDevsim());
        // The level must be set before the start, since the next poll is ten minutes away (600 *
        // 1000 ms) and would come too late for this test.
        m_bus.devsim(command);
        WatchInfo info;
        QSignalSpy read(&info, &WatchInfo::biosensorRead);
        QSignalSpy redraws(&info, &WatchInfo::redrawRequested);
        info.start();
        QVERIFY(info.running());
        QCOMPARE(info.intervalMs(), 600 * 1000);
        // A read is reported in every row, also for the empty list, which gives the rows without a
        // redraw something to wait for. The redraw count is then compared at once, so the request
        // has to come along with the read.
        QTRY_COMPARE(read.size(), 1);
        QCOMPARE(redraws.size(), redraw ? 1 : 0);
    }

    void watchInfoFailedReadWaitsForNextPoll()
    {
        // Removes the simulator left by an earlier slot, so that the first read finds no service.
        m_bus.stopAll();
        WatchInfo info;
        // Short enough for the test to see a second poll; the default would be ten minutes.
        info.setIntervalMs(300);
        QSignalSpy lines(Diagnostics::instance(), &Diagnostics::printed);
        QSignalSpy redraws(&info, &WatchInfo::redrawRequested);
        info.start();
        // Waits for the failed read to be reported before the service is started. There is no
        // second start call below, so the redraw shows that polling goes on after a failure.
        QTRY_VERIFY(!lines.isEmpty());
        QVERIFY(lines.at(0).at(0).toString().startsWith(
            QLatin1String("watch info: cannot read Biosensor")));
        QVERIFY(m_bus.startDevsim());
        m_bus.devsim(QStringLiteral("biosensor-level 40"));
        QTRY_COMPARE(redraws.size(), 1);
        QCOMPARE(info.biosensorLevel(), 40);
    }

private:
    // Shared by the slots: it owns the private bus and the services started on it, and its
    // destructor runs only after the last slot.
    DevicesBus m_bus;
};

// Creates a QCoreApplication, so no display is needed, but nothing built in these slots may be a
// real QWidget. The moc file is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDevicesProxy)
#include "tst_devices_proxy.moc"
