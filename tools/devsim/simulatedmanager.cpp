/*
 * Plays the connectivity service on D-Bus from state held in one object. Scenario commands enter
 * through run(), which changes that state, emits signals or starts a timer; method calls enter
 * through handleMessage(), which answers them from the same state. Weigh-ins, floods, probes and
 * the delayed health changes after pairing are driven by timers, so they need a running event
 * loop. Outgoing signals all pass through emitSignal(), and the health helpers remember the last
 * value so that publishAll() can repeat it. A call may also be held and answered later by
 * release().
 */
#include "simulatedmanager.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString introspectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

// Scale and biosensor health are separate number ranges that overlap: paired is 5 for the scale
// but 7 for the biosensor. A constant of one must not be passed to the other's emit function.
constexpr quint32 scaleIdle = 1;
constexpr quint32 scaleDeviceLost = 2;
constexpr quint32 scaleTransmitting = 3;
constexpr quint32 scaleUnpaired = 4;
constexpr quint32 scalePaired = 5;
constexpr quint32 bioConnected = 0;
constexpr quint32 bioPairing = 1;
constexpr quint32 bioDisconnecting = 2;
constexpr quint32 bioUnpaired = 6;
constexpr quint32 bioPaired = 7;
constexpr quint32 bioDeviceLost = 8;
constexpr quint16 invalidContact = 0xFFFD;

// The order matters: inRange() takes devices from the front, so "scales 2" shows the first two
// entries.
const QList<SimDevice> allScales { { QStringLiteral("Tavra Scale S1"),
                                       QStringLiteral("C4:7C:8D:6A:10:01") },
    { QStringLiteral("Tavra Scale S2"), QStringLiteral("C4:7C:8D:6A:10:02") },
    { QStringLiteral("Guest Scale"), QStringLiteral("D0:39:72:11:4E:9A") } };
const QList<SimDevice> allBiosensors { { QStringLiteral("Tavra Watch W1"),
                                           QStringLiteral("E8:1A:22:0B:77:02") },
    { QStringLiteral("Tavra Watch W2"), QStringLiteral("E8:1A:22:0B:77:03") } };

// The interface element of the introspection file, which documents the contract.
QString interfaceXml()
{
    // A resource that cannot be opened gives an empty description instead of a failure.
    QFile file(QStringLiteral(":/devsim/com.Tavra.Connectivity.Manager.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // The match has to run across line breaks, hence the option. It is greedy, so it reaches from
    // the first interface opening to the last closing and leaves out whatever surrounds them, such
    // as the root element.
    static const QRegularExpression element(QStringLiteral("<interface name=.*</interface>"),
        QRegularExpression::DotMatchesEverythingOption);
    return element.match(text).captured(0) + QLatin1Char('\n');
}

// Milliseconds with a fraction: 5 s and 250000000 ns give 5250.0. The clock is shared by the
// processes of one machine, so a receiver there can subtract a probe's weight from its own reading
// to get the delay.
double monotonicMs()
{
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace

SimulatedManager::SimulatedManager(const QDBusConnection &connection, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_connection(connection)
{
    // The timers are connected once, here. The start functions only set state and start them, so a
    // repeated command does not connect a slot twice.
    connect(&m_periodic, &QTimer::timeout, this, &SimulatedManager::publishAll);
    connect(&m_weighTimer, &QTimer::timeout, this, &SimulatedManager::weighInStep);
    // The interval only sets how often a batch goes out; floodTick() works out its size from
    // elapsed time. At 2000 signals a second a 5 ms tick sends about 10.
    m_floodTimer.setInterval(5);
    m_floodTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_floodTimer, &QTimer::timeout, this, &SimulatedManager::floodTick);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] {
        // The tick after the last reading stops the timer. With a count of 2, the ticks see 2 and
        // 1 and send, and the third sees 0 and stops.
        if (m_probeLeft-- <= 0) {
            m_probeTimer.stop();
            return;
        }
        // The time is taken right before sending, so a late timer does not add to the measured
        // delay.
        emitScaleData({ monotonicMs(), 1, 0, true, false });
    });
}

void SimulatedManager::say(const QString &text) const
{
    if (!m_verbose)
        return;
    std::fprintf(stdout, "devsim: %s\n", qPrintable(text));
    // Standard output is buffered in blocks when it is a pipe or a file; without the flush a
    // program reading the log would get the lines late.
    std::fflush(stdout);
}

void SimulatedManager::setPeriodic(bool on, int periodMs)
{
    // The interval is stored even when switching off, so a later "periodic on" without a number
    // uses it again.
    m_periodic.setInterval(periodMs);
    if (on)
        m_periodic.start();
    else
        m_periodic.stop();
}

// QtDBus asks for this once handleMessage() has returned false for an introspection call. The path
// is ignored, as the answer is the same for each.
QString SimulatedManager::introspect(const QString &) const
{
    return interfaceXml();
}

QList<SimDevice> SimulatedManager::inRange(const QList<SimDevice> &all, int count) const
{
    // The count is clamped here, so the commands can store any number: -1 gives no device and 9
    // gives all of them. The result is a copy, so renaming and reversing leave the constant lists
    // as they are.
    QList<SimDevice> devices = all.mid(0, qBound(0, count, int(all.size())));
    for (SimDevice &d : devices)
        d.name = m_names.value(d.address, d.name);
    // Reversing comes after the cut, so it changes the order of the devices in range but not which
    // ones they are.
    if (m_reversed)
        std::reverse(devices.begin(), devices.end());
    return devices;
}

QList<SimDevice> SimulatedManager::visibleScales() const
{
    return inRange(allScales, m_scaleCount);
}

QList<SimDevice> SimulatedManager::visibleBiosensors() const
{
    return inRange(allBiosensors, m_biosensorCount);
}

void SimulatedManager::later(int ms, std::function<void()> step)
{
    // Passing this as the context ties the step to the object: it does not run once the manager is
    // destroyed.
    QTimer::singleShot(ms, this, std::move(step));
}

// --- signals -----------------------------------------------------------------------------------

void SimulatedManager::emitSignal(const QString &member, const QVariantList &args)
{
    // The signature on the wire follows from the types in args, and nothing here compares it with
    // the contract. The wrong-signature, many and huge commands depend on that.
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, member);
    signal.setArguments(args);
    m_connection.send(signal);
}

void SimulatedManager::publishAll()
{
    // Lists go out before health. The health values are the last ones emitted, and repeating them
    // counts in the statistics like any other health signal.
    emitSignal(QStringLiteral("AvailableScales"), { QVariant::fromValue(visibleScales()) });
    emitSignal(QStringLiteral("AvailableBiosensors"), { QVariant::fromValue(visibleBiosensors()) });
    emitScaleHealth(m_scaleHealth);
    emitBiosensorHealth(m_biosensorHealth);
}

void SimulatedManager::emitScaleHealth(quint32 value)
{
    // Remembered so that publishAll() repeats this value until another is emitted, including odd
    // ones set through "scale-health".
    m_scaleHealth = value;
    ++m_healthSent;
    emitSignal(QStringLiteral("ScaleHealth"), { QVariant::fromValue(value) });
}

void SimulatedManager::emitBiosensorHealth(quint32 value)
{
    m_biosensorHealth = value;
    ++m_healthSent;
    emitSignal(QStringLiteral("BiosensorHealth"), { QVariant::fromValue(value) });
}

void SimulatedManager::emitScaleData(const SimScaleData &data)
{
    ++m_scaleDataSent;
    emitSignal(QStringLiteral("ScaleData"), { QVariant::fromValue(data) });
}

// Goes straight to emitSignal(), so neither the counters nor the remembered health values change.
void SimulatedManager::emitWrongSignature(const QString &member)
{
    if (member == QLatin1String("ScaleData")) {
        // The five members as separate arguments instead of one structure.
        emitSignal(member,
            { 72.5, QVariant::fromValue(quint32(1)), QVariant::fromValue(quint16(0)), true,
                false });
    } else if (member == QLatin1String("ScaleHealth")
        || member == QLatin1String("BiosensorHealth")) {
        // A signed integer in place of the unsigned one that the regular health signals carry.
        emitSignal(member, { QVariant::fromValue(qint32(3)) });
    } else {
        emitSignal(member, { QStringList { QStringLiteral("not a device list") } });
    }
}

// A signal of about `megabytes` MB on MEMBER, of the signature "a(ss)" (a right one for the device
// lists, a wrong one for the rest): "list" many devices of short names, "name" one device with a
// name that long; or "strings", "as", or "string", one "s" (wrong signatures everywhere, and ones
// a D-Bus library may convert as they arrive). What a peer can send the shell, for the tests and
// the box.
QString SimulatedManager::emitHuge(const QString &member, double megabytes, const QString &shape)
{
    // 22 MB is 23068672 bytes, which as a list makes 1441792 devices. Sizes that truncate to zero
    // bytes are refused together with negative ones.
    const qint64 bytes = qint64(megabytes * 1024 * 1024);
    if (bytes <= 0 || megabytes > 30)
        return QStringLiteral("error: the size is in MB, more than 0 and at most 30");
    if (shape == QLatin1String("list")) {
        // On the wire an element of two one-character strings is 16 bytes: the structure's
        // alignment, each string's length, character and end.
        QList<SimDevice> list(bytes / 16, SimDevice { QStringLiteral("n"), QStringLiteral("a") });
        emitSignal(member, { QVariant::fromValue(list) });
    } else if (shape == QLatin1String("name")) {
        const QList<SimDevice> list { { QString(bytes, u'n'), QStringLiteral("AA:BB") } };
        emitSignal(member, { QVariant::fromValue(list) });
    } else if (shape == QLatin1String("strings")) {
        // A one-character string takes 4 bytes of length, the character and an end byte, and is
        // padded to 8 because the next length must be aligned to 4.
        emitSignal(member, { QStringList(bytes / 8, QStringLiteral("n")) });
    } else if (shape == QLatin1String("string")) {
        emitSignal(member, { QString(bytes, u'n') });
    } else {
        return QStringLiteral("error: the shape is list, name, strings or string");
    }
    return QStringLiteral("ok");
}

// --- weigh-in, flood, latency probe ------------------------------------------------------------

void SimulatedManager::startWeighIn(double weight, quint32 unit, int steps, int stepMs)
{
    m_targetWeight = weight;
    m_unit = unit;
    // At least one step keeps the division in weighInStep() away from zero and ensures that a
    // complete reading is sent.
    m_steps = qMax(1, steps);
    m_step = 0;
    emitScaleHealth(scaleTransmitting);
    m_weighTimer.start(stepMs);
}

void SimulatedManager::weighInStep()
{
    ++m_step;
    if (m_step < m_steps) {
        // The reading settles towards the final weight.
        const double spread = m_targetWeight * 0.04 * double(m_steps - m_step) / double(m_steps);
        // The noise is at most half the spread either way, so for a positive target the readings
        // stay below it. With 72.45 and 8 steps, step 1 has a spread of about 2.54 and reads
        // between 68.65 and 71.18; step 7 has 0.36 and reads between 71.91 and 72.27.
        const double noise = (QRandomGenerator::global()->generateDouble() - 0.5) * spread;
        // Only readings before the final one use up the invalid count; what is left over carries
        // into the next weigh-in.
        const bool invalid = m_invalidLeft > 0;
        if (invalid)
            --m_invalidLeft;
        emitScaleData({ m_targetWeight - spread + noise, m_unit,
            quint16(invalid ? invalidContact : 0), true, false });
        return;
    }
    // The final reading has the exact target, no noise and the complete flag. The timer stops
    // first so that no further step follows it.
    m_weighTimer.stop();
    emitScaleData({ m_targetWeight, m_unit, 0, true, true });
    say(QStringLiteral("reading complete: %1").arg(m_targetWeight, 0, 'f', 2));
    // The person steps off: no longer transmitting.
    later(1500, [this] { emitScaleHealth(scaleIdle); });
}

void SimulatedManager::startFlood(int perSecond, int seconds)
{
    m_floodPerSecond = perSecond;
    // Widened before multiplying, since an int would overflow on, say, 100000 a second for 30000
    // seconds.
    m_floodTotal = qint64(perSecond) * seconds;
    m_floodSent = 0;
    m_floodClock.start();
    m_floodTimer.start();
}

// Sends as many signals as should have gone out by now. At 2000 a second, 12 ms after the start 24
// are due; if 10 were sent before, this tick sends the other 14. A late tick is made up for by a
// larger batch.
void SimulatedManager::floodTick()
{
    // Keeps the rate over the whole run, whatever the timer's jitter.
    const qint64 due = qMin(m_floodTotal, m_floodClock.elapsed() * m_floodPerSecond / 1000);
    // Odd sequence numbers are readings and even ones health signals, so the weights run 1, 3, 5
    // and a receiver can spot a gap. The contact value wraps at 60000, which fits its 16 bits and
    // never reaches invalidContact (65533).
    while (m_floodSent < due) {
        ++m_floodSent;
        // Alternate a reading (weight = sequence number) and a transmitting health signal.
        if (m_floodSent % 2)
            emitScaleData({ double(m_floodSent), 1, quint16(m_floodSent % 60000), true, false });
        else
            emitScaleHealth(scaleTransmitting);
    }
    // A total of zero or less ends the flood on the first tick with nothing sent.
    if (m_floodSent >= m_floodTotal) {
        m_floodTimer.stop();
        say(QStringLiteral("flood done: %1 signals").arg(m_floodSent));
    }
}

void SimulatedManager::startLatencyProbe(int count, int intervalMs)
{
    m_probeLeft = count;
    m_probeTimer.start(intervalMs);
}

// --- incoming calls ----------------------------------------------------------------------------

QDBusMessage SimulatedManager::propertyValue(const QDBusMessage &call, const QString &name) const
{
    if (name == QLatin1String("Version")) {
        // As an integer only the part before the first dot counts: "2.1.0" becomes 2, and text
        // that is not a number becomes 0. This gives clients a property of an unexpected type.
        const QVariant v = m_versionAsInteger
            ? QVariant::fromValue(qint32(m_version.split(QLatin1Char('.')).value(0).toInt()))
            : QVariant(m_version);
        // Get returns a variant by its D-Bus definition, so the value is wrapped; a bare string
        // would change the reply's signature.
        return call.createReply(QVariant::fromValue(QDBusVariant(v)));
    }
    if (name == QLatin1String("Biosensor"))
        return call.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_biosensorProperty))));
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
        QStringLiteral("no property %1").arg(name));
}

// Returning true tells QtDBus that the message is dealt with, even if no reply has gone out yet,
// as for held calls. Returning false leaves the answer to QtDBus.
bool SimulatedManager::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString iface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    auto reply = [&](const QDBusMessage &r) { connection.send(r); };
    auto invalidArgs = [&] {
        reply(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
            QStringLiteral("%1 does not take \"%2\"").arg(member, signature)));
    };

    if (iface == introspectableInterface)
        return false; // QtDBus answers from introspect()

    if (iface == propertiesInterface) {
        if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
            if (message.arguments().value(0).toString() != interfaceName) {
                reply(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                    message.arguments().value(0).toString()));
                return true;
            }
            reply(propertyValue(message, message.arguments().value(1).toString()));
        } else if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
            QVariantMap all;
            // Takes the value out of the Get reply so that the integer switch applies here too. It
            // is unwrapped because the map wraps each value in a variant itself; otherwise the
            // client would see a variant inside a variant.
            all.insert(QStringLiteral("Version"),
                qvariant_cast<QDBusVariant>(
                    propertyValue(message, QStringLiteral("Version")).arguments().value(0))
                    .variant());
            all.insert(QStringLiteral("Biosensor"), QVariant::fromValue(m_biosensorProperty));
            reply(message.createReply(all));
        } else if (member == QLatin1String("Set")) {
            reply(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                QStringLiteral("read-only")));
        } else {
            invalidArgs();
        }
        return true;
    }

    // D-Bus lets a caller leave out the interface, so an empty one is matched by member name
    // alone.
    if (!iface.isEmpty() && iface != interfaceName)
        return false;

    const bool pairing
        = member == QLatin1String("PairScale") || member == QLatin1String("PairBiosensor");
    const bool unpairing
        = member == QLatin1String("UnpairScale") || member == QLatin1String("UnpairBiosensor");
    if (pairing || unpairing) {
        // The signature is checked before counting, so a malformed call shows up in neither
        // "calls" nor "last-call". Held, refused and declined calls do show up there.
        if (signature != (pairing ? QLatin1String("s") : QLatin1String(""))) {
            invalidArgs();
            return true;
        }
        ++m_calls[member];
        QStringList args;
        for (const QVariant &arg : message.arguments())
            args << arg.toString();
        m_lastArgs.insert(member, args);
        if (answerHeldOrRefused(message, connection))
            return true;
        if (pairing)
            answerPairing(message, connection);
        else
            answerUnpairing(message, connection);
        return true;
    }
    reply(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("no method %1 with signature \"%2\"").arg(member, signature)));
    return true;
}

// The error a refused member answers with: the name given, and the message given or a plain one.
void SimulatedManager::refuse(const QDBusMessage &message, const QDBusConnection &connection) const
{
    // Callers check that the member is in m_refusing first; otherwise the error name would be
    // empty.
    const auto [name, text] = m_refusing.value(message.member());
    connection.send(message.createErrorReply(name,
        text.isEmpty() ? QStringLiteral("%1 refused by the simulator").arg(message.member())
                       : text));
}

// A held member's calls wait for "release"; a refused one is answered with an error at once.
bool SimulatedManager::answerHeldOrRefused(
    const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    // Holding is tested first, then refusing, then declining, so a member set to both hold and
    // refuse waits, and release() then sends its error.
    if (m_holding.contains(member)) {
        // The connection is kept with the message because the reply has to go out on it later.
        m_held.append({ message, connection });
        say(QStringLiteral("%1: held").arg(member));
        return true;
    }
    if (m_refusing.contains(member)) {
        refuse(message, connection);
        say(QStringLiteral("%1: refused").arg(member));
        return true;
    }
    if (m_declining.contains(member)) {
        connection.send(message.createReply(false));
        say(QStringLiteral("%1: declined").arg(member));
        return true;
    }
    return false;
}

void SimulatedManager::answerPairing(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QString address = message.arguments().value(0).toString();
    const bool scale = member == QLatin1String("PairScale");
    // Only devices in range can be paired: after "scales 1" the second scale's address is answered
    // with false. Matching is by address, so renaming a device makes no difference.
    const QList<SimDevice> seen = scale ? visibleScales() : visibleBiosensors();
    const bool known = std::any_of(
        seen.begin(), seen.end(), [&](const SimDevice &d) { return d.address == address; });
    // The reply is sent before any health signal, so the caller learns the result ahead of the
    // state changes it leads to.
    connection.send(message.createReply(known));
    say(QStringLiteral("%1 %2: %3")
            .arg(member, address,
                known ? QStringLiteral("accepted") : QStringLiteral("unknown address")));
    if (!known)
        return;
    if (scale) {
        // Set at once, not with the delayed health signal, so "step-on-scale" works straight after
        // the reply.
        m_scalePaired = true;
        later(400, [this] { emitScaleHealth(scalePaired); });
    } else {
        m_biosensorPaired = true;
        // Pairing is announced at once, paired after 700 ms and connected after 1400 ms, both
        // counted from now.
        emitBiosensorHealth(bioPairing);
        later(700, [this] { emitBiosensorHealth(bioPaired); });
        later(1400, [this] { emitBiosensorHealth(bioConnected); });
    }
}

void SimulatedManager::answerUnpairing(
    const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    connection.send(message.createReply(true));
    say(member);
    if (member == QLatin1String("UnpairScale")) {
        m_scalePaired = false;
        // Ends a running weigh-in so that its remaining readings do not follow the unpairing.
        m_weighTimer.stop();
        later(400, [this] { emitScaleHealth(scaleUnpaired); });
    } else {
        m_biosensorPaired = false;
        emitBiosensorHealth(bioDisconnecting);
        later(700, [this] { emitBiosensorHealth(bioUnpaired); });
    }
}

// Answers the held calls of `member` (all members when empty), as usual or not at all; only the
// first `limit` of them when it is not negative (the member then stays held).
QString SimulatedManager::release(const QString &member, bool answer, int limit)
{
    int count = 0;
    for (auto it = m_held.begin(); it != m_held.end();) {
        // Only calls taken off the list count towards the limit. With PairScale, UnpairScale and
        // PairScale held, releasing one PairScale answers the first and leaves the other two
        // waiting. A limit of 0 answers none.
        if (limit >= 0 && count >= limit)
            break;
        if (!member.isEmpty() && it->first.member() != member) {
            ++it;
            continue;
        }
        // Copied before erase(), which destroys the entry. The answers below need both parts.
        const auto [message, connection] = *it;
        it = m_held.erase(it);
        ++count;
        if (!answer)
            continue;
        // Same order as for incoming calls, but without the hold test: the member is still marked
        // as held here and would be queued again.
        if (m_refusing.contains(message.member()))
            refuse(message, connection);
        else if (m_declining.contains(message.member()))
            connection.send(message.createReply(false));
        else if (message.member().startsWith(QLatin1String("Pair")))
            answerPairing(message, connection);
        else
            answerUnpairing(message, connection);
    }
    if (limit >= 0)
        return QStringLiteral("ok %1").arg(count);
    if (member.isEmpty())
        m_holding.clear();
    else
        m_holding.remove(member);
    return QStringLiteral("ok %1").arg(count);
}

// --- scenario commands -------------------------------------------------------------------------

QString SimulatedManager::help()
{
    // Also shown by the program's own help option. The text is separate from the branches in
    // run(), so a new or changed command has to be entered in both.
    return QStringLiteral(
        "step-on-scale [weight=72.45] [unit=1] [steps=8] [step-ms=500]   play a weigh-in\n"
        "invalid-contact [readings=3]     the next readings report the feet off the electrodes\n"
        "step-off                         abort the weigh-in (not in progress, then idle)\n"
        "lose-scale | lose-biosensor      the device is lost\n"
        "scale-health N | biosensor-health N   emit a health value (any number)\n"
        "scale-data W UNIT CONTACT IN-PROGRESS COMPLETE   emit one reading (0/1 for the flags)\n"
        "wrong-signature MEMBER           emit MEMBER with the wrong argument signature\n"
        "huge MEMBER MB [list|name|strings|string]   emit MEMBER as about MB megabytes: a(ss) of\n"
        "                                 many devices or of one long name, as of short strings, "
        "s\n"
        "many MEMBER N [NAME-LENGTH=1]    emit MEMBER as a device list of N devices\n"
        "scales N | biosensors N          number of devices in range (0 = empty lists), published "
        "now\n"
        "publish                          publish lists and health now\n"
        "periodic on|off [period-ms]      repeat lists and health\n"
        "version TEXT | version-as-integer on|off\n"
        "biosensor-level N | biosensor-empty   the Biosensor property\n"
        "flood PER-SECOND SECONDS         alternate readings (weight = sequence) and transmitting "
        "health\n"
        "latency-probe COUNT INTERVAL-MS  readings whose weight is the CLOCK_MONOTONIC time in ms\n"
        "stats                            signals sent so far\n"
        "hold MEMBER                      calls of MEMBER (PairScale ...) wait unanswered\n"
        "release [MEMBER [COUNT]]         answer the held calls now (all members without one;\n"
        "                                 refused members with their error; the first COUNT)\n"
        "drop [MEMBER]                    forget the held calls: they are never answered\n"
        "refuse MEMBER [ERROR-NAME [MESSAGE...]]   answer calls of MEMBER with an error\n"
        "decline MEMBER                   answer calls of MEMBER with false\n"
        "accept MEMBER                    answer calls of MEMBER again\n"
        "calls MEMBER                     calls of MEMBER received so far\n"
        "last-call MEMBER                 the arguments of MEMBER's last call\n"
        "order reversed|normal            the devices in range in reverse order, published now\n"
        "rename ADDRESS [NAME...]         the name the device at ADDRESS announces (none: its "
        "own)\n");
}

// Runs one command and returns its answer. The sending side in main() turns an answer that starts
// with "error" into exit status 1, so failures must keep that prefix.
QString SimulatedManager::run(const QString &line)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString cmd = w.value(0);
    // A missing or non-numeric word gives the fallback: "step-on-scale x 2" uses 72.45 with unit
    // 2. Arguments are found by position, so setting a later one means giving those before it.
    auto num = [&](int i, double fallback) {
        bool ok = false;
        const double v = w.value(i).toDouble(&ok);
        return ok ? v : fallback;
    };
    say(line);

    if (cmd == QLatin1String("step-on-scale")) {
        // Only a paired scale can be stood on.
        if (!m_scalePaired)
            return QStringLiteral("error: the scale is not paired");
        startWeighIn(num(1, 72.45), quint32(num(2, 1)), int(num(3, 8)), int(num(4, 500)));
    } else if (cmd == QLatin1String("invalid-contact")) {
        m_invalidLeft = int(num(1, 3));
        // A running weigh-in just turns its next readings invalid. Otherwise one is started with
        // five extra steps: 3 invalid readings give 8 steps, of which 3 are invalid, 4 valid and
        // the last is the final one.
        if (!m_weighTimer.isActive())
            startWeighIn(72.45, 1, m_invalidLeft + 5, 500);
    } else if (cmd == QLatin1String("step-off")) {
        m_weighTimer.stop();
        // Neither in progress nor complete, which marks an aborted weigh-in. The unit is that of
        // the last weigh-in started.
        emitScaleData({ 0.0, m_unit, 0, false, false });
        emitScaleHealth(scaleIdle);
    } else if (cmd == QLatin1String("lose-scale")) {
        // No readings follow the loss. The pairing is kept, so "step-on-scale" is still accepted
        // afterwards.
        m_weighTimer.stop();
        emitScaleHealth(scaleDeviceLost);
    } else if (cmd == QLatin1String("lose-biosensor")) {
        emitBiosensorHealth(bioDeviceLost);
    } else if (cmd == QLatin1String("scale-health")) {
        emitScaleHealth(quint32(num(1, scaleIdle)));
    } else if (cmd == QLatin1String("biosensor-health")) {
        emitBiosensorHealth(quint32(num(1, bioConnected)));
    } else if (cmd == QLatin1String("scale-data")) {
        emitScaleData({ num(1, 72.45), quint32(num(2, 1)), quint16(num(3, 0)), num(4, 1) != 0,
            num(5, 0) != 0 });
    } else if (cmd == QLatin1String("wrong-signature")) {
        emitWrongSignature(w.value(1, QStringLiteral("ScaleData")));
    } else if (cmd == QLatin1String("many") && !w.value(1).isEmpty()) {
        // N devices with names of the given length, on any member (the limits of a list).
        const int count = qBound(0, int(num(2, 1)), 1 << 20);
        const int nameLength = qBound(1, int(num(3, 1)), 1 << 20);
        QList<SimDevice> list;
        for (int i = 0; i < count; ++i)
            list.append({ QString(nameLength, u'n'), QStringLiteral("AA:%1").arg(i) });
        emitSignal(w.value(1), { QVariant::fromValue(list) });
    } else if (cmd == QLatin1String("huge") && !w.value(1).isEmpty()) {
        return emitHuge(w.value(1), num(2, 22), w.value(3, QStringLiteral("list")));
    } else if (cmd == QLatin1String("scales")) {
        m_scaleCount = int(num(1, 1));
        emitSignal(QStringLiteral("AvailableScales"), { QVariant::fromValue(visibleScales()) });
    } else if (cmd == QLatin1String("biosensors")) {
        m_biosensorCount = int(num(1, 1));
        emitSignal(
            QStringLiteral("AvailableBiosensors"), { QVariant::fromValue(visibleBiosensors()) });
    } else if (cmd == QLatin1String("publish")) {
        publishAll();
    } else if (cmd == QLatin1String("periodic")) {
        // Only "on" starts the timer; any other word or none stops it. Without a number the
        // current interval stays, or 3000 ms if none was set.
        setPeriodic(w.value(1) == QLatin1String("on"),
            int(num(2, m_periodic.interval() > 0 ? m_periodic.interval() : 3000)));
    } else if (cmd == QLatin1String("version")) {
        m_version = w.mid(1).join(QLatin1Char(' '));
    } else if (cmd == QLatin1String("version-as-integer")) {
        // Anything but "off" switches it on, including a missing word.
        m_versionAsInteger = w.value(1) != QLatin1String("off");
    } else if (cmd == QLatin1String("biosensor-level")) {
        // Replaces the whole property. No signal announces this, so clients see it when they next
        // read the property.
        m_biosensorProperty
            = { { QStringLiteral("battery"), 1, QStringLiteral("charge"), qint16(num(1, 85)) } };
    } else if (cmd == QLatin1String("biosensor-empty")) {
        m_biosensorProperty.clear();
    } else if (cmd == QLatin1String("flood")) {
        startFlood(int(num(1, 2000)), int(num(2, 20)));
    } else if (cmd == QLatin1String("latency-probe")) {
        startLatencyProbe(int(num(1, 200)), int(num(2, 50)));
    } else if (cmd == QLatin1String("stats")) {
        // startFlood() sets floodSent back to zero, while the other two counters keep adding up
        // and include flood, probe and periodic signals.
        return QStringLiteral("ok scaleData=%1 health=%2 floodSent=%3")
            .arg(m_scaleDataSent)
            .arg(m_healthSent)
            .arg(m_floodSent);
    } else if (cmd == QLatin1String("hold") && !w.value(1).isEmpty()) {
        // The name is not checked against the known methods, so a misspelt one is accepted and
        // matches no call. Without a name the command falls through to the unknown-command error,
        // as do the others that test for one.
        m_holding.insert(w.value(1));
    } else if (cmd == QLatin1String("release") || cmd == QLatin1String("drop")) {
        // Both end the hold unless a count is given; "drop" removes the calls without replying.
        // The default of -1 means no limit.
        return release(w.value(1), cmd == QLatin1String("release"), int(num(2, -1)));
    } else if (cmd == QLatin1String("decline") && !w.value(1).isEmpty()) {
        m_declining.insert(w.value(1));
    } else if (cmd == QLatin1String("refuse") && !w.value(1).isEmpty()) {
        // An empty message is stored as such, and refuse() then fills in its own text.
        m_refusing.insert(w.value(1),
            { w.value(2, QStringLiteral("com.Tavra.Connectivity.Error.PairingFailed")),
                w.mid(3).join(QLatin1Char(' ')) });
    } else if (cmd == QLatin1String("accept") && !w.value(1).isEmpty()) {
        // Lifts refusing and declining but not holding, which ends with "release" or "drop".
        m_refusing.remove(w.value(1));
        m_declining.remove(w.value(1));
    } else if (cmd == QLatin1String("calls")) {
        return QStringLiteral("ok %1").arg(m_calls.value(w.value(1)));
    } else if (cmd == QLatin1String("last-call")) {
        return QStringLiteral("ok %1").arg(m_lastArgs.value(w.value(1)).join(QLatin1Char(' ')));
    } else if (cmd == QLatin1String("order")) {
        m_reversed = w.value(1) == QLatin1String("reversed");
        emitSignal(QStringLiteral("AvailableScales"), { QVariant::fromValue(visibleScales()) });
        emitSignal(
            QStringLiteral("AvailableBiosensors"), { QVariant::fromValue(visibleBiosensors()) });
    } else if (cmd == QLatin1String("rename") && !w.value(1).isEmpty()) {
        const QString address = w.value(1);
        // Cut from the original line rather than the split words, so double spaces within a name
        // survive. Nothing is published here; the name appears in the next device list sent.
        const QString name = line.section(QLatin1Char(' '), 2).trimmed();
        if (name.isEmpty())
            m_names.remove(address);
        else
            m_names.insert(address, name);
    } else if (cmd == QLatin1String("help") || cmd.isEmpty()) {
        return help();
    } else {
        // The error comes first and the help after it, which keeps the prefix that the sender
        // checks.
        return QStringLiteral("error: unknown command \"%1\"\n").arg(cmd) + help();
    }
    return QStringLiteral("ok");
}
