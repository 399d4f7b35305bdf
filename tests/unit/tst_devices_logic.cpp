/*
 * Checks pure decision functions row by row, then three stateful objects: the measuring dialog,
 * the weigh-in and the devices list model. Each _data slot fills a table, and Qt Test runs the
 * slot of the same name once per row, where QFETCH picks up the columns. The frozen clock and the
 * TZ variable are process-wide, so cleanup() puts both back before the next row starts. The
 * weigh-in test depends on order: zone first, then local date-times, then the frozen clock, then
 * the object under test.
 */
#include "clock.h"
#include "devicelistmodel.h"
#include "measuringweightdialog.h"
#include "preferencesstore.h"
#include "statusbarwidget.h"
#include "temphome.h"
#include "weighin.h"
#include "weightdialogmode.h"
#include "wificonnectivityicon.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

// Decision tables of the devices subsystem: health decoding, indicator states, the Wi-Fi table,
// the measuring dialog's modes, the weigh-in's next due time, and the devices list's updates.
class TestDevicesLogic : public QObject
{
    Q_OBJECT

    static void setZone(const char *tz)
    {
        // Setting the variable is not enough on its own: tzset() makes the C library re-read TZ,
        // which it may already have cached from an earlier row.
        qputenv("TZ", tz);
        ::tzset();
    }

private slots:
    void cleanup()
    {
        // Qt Test calls this after each row, also when a failed QCOMPARE has left the test
        // function early, so neither a frozen clock nor a foreign zone reaches the next row.
        Clock::instance()->reset();
        setZone("UTC");
    }

    void healthDecoding_data()
    {
        // A value streamed into a row must have the column's exact type, or Qt Test aborts. That
        // is why the numbers below carry a u suffix; plain string literals are accepted for
        // QString columns.
        QTest::addColumn<quint32>("wire");
        QTest::addColumn<QString>("scaleText");
        QTest::addColumn<QString>("biosensorText");
        QTest::newRow("0") << 0u << "scaleStatus.unint"
                           << "biosensorStatus.connected";
        QTest::newRow("3") << 3u << "scaleStatus.transmitting"
                           << "biosensorStatus.transmitting";
        QTest::newRow("5") << 5u << "scaleStatus.paired"
                           << "biosensorStatus.reconnecting";
        // The two lists differ in length: the scale's ends at 5 and the biosensor's at 8. From 6
        // to 8 the same number is unknown for one device and a real status for the other.
        QTest::newRow("6: past the scale's list") << 6u << "scaleStatus.unknown"
                                                  << "biosensorStatus.unpaired";
        QTest::newRow("8") << 8u << "scaleStatus.unknown"
                           << "biosensorStatus.deviceLost";
        QTest::newRow("9: past both lists") << 9u << "scaleStatus.unknown"
                                            << "biosensorStatus.unknown";
        // As a signed 32-bit number this value is -1, so a decoder that only checked the upper
        // bound after a signed cast would let it through.
        QTest::newRow("max") << 0xFFFFFFFFu << "scaleStatus.unknown"
                             << "biosensorStatus.unknown";
    }

    void healthDecoding()
    {
        QFETCH(quint32, wire);
        QFETCH(QString, scaleText);
        QFETCH(QString, biosensorText);
        // The comparison goes through toText(), so a row covers both steps: the number to the
        // status, and the status to its text.
        QCOMPARE(toText(decodeScaleStatus(wire)), scaleText);
        QCOMPARE(toText(decodeBiosensorStatus(wire)), biosensorText);
    }

    void indicatorStates_data()
    {
        QTest::addColumn<int>("scaleWire"); // -1: no record / error event
        QTest::addColumn<int>("scaleState");
        QTest::addColumn<int>("biosensorWire");
        QTest::addColumn<int>("biosensorState");
        // With no record at all both indicators are amber, the same state that an unknown value
        // gives in the last row.
        QTest::newRow("nothing yet")
            << -1 << int(StatusState::Warning) << -1 << int(StatusState::Warning);
        // The devices do not share a colour rule. Of the scale's values 0 to 5, only 4 is Error
        // and the rest are Good. The biosensor is Good at 0, Warning at 3, Error at 8, and Empty
        // at 1, 4, 5, 6 and 7.
        QTest::newRow("deviceLost: scale green, biosensor red")
            << 2 << int(StatusState::Good) << 8 << int(StatusState::Error);
        QTest::newRow("paired: scale green, biosensor grey")
            << 5 << int(StatusState::Good) << 7 << int(StatusState::Empty);
        QTest::newRow("idle") << 1 << int(StatusState::Good) << 4 << int(StatusState::Empty);
        QTest::newRow("unpaired: scale red, biosensor grey")
            << 4 << int(StatusState::Error) << 6 << int(StatusState::Empty);
        QTest::newRow("unint / connected")
            << 0 << int(StatusState::Good) << 0 << int(StatusState::Good);
        QTest::newRow("transmitting")
            << 3 << int(StatusState::Good) << 3 << int(StatusState::Warning);
        QTest::newRow("pairing, disconnecting")
            << 1 << int(StatusState::Good) << 1 << int(StatusState::Empty);
        QTest::newRow("reconnecting")
            << 1 << int(StatusState::Good) << 5 << int(StatusState::Empty);
        // 6 and 9 are the first numbers past each list. They decode to unknown, which must show as
        // Warning rather than Error or Empty.
        QTest::newRow("values past the lists")
            << 6 << int(StatusState::Warning) << 9 << int(StatusState::Warning);
    }

    void indicatorStates()
    {
        QFETCH(int, scaleWire);
        QFETCH(int, scaleState);
        QFETCH(int, biosensorWire);
        QFETCH(int, biosensorState);
        // The sign is tested before the cast, because quint32(-1) is 0xFFFFFFFF and would decode
        // to unknown instead of standing for an absent record. Other values take the real decoder,
        // so the row runs from wire number to indicator.
        const auto scale
            = scaleWire < 0 ? std::nullopt : std::optional(decodeScaleStatus(quint32(scaleWire)));
        const auto bio = biosensorWire < 0
            ? std::nullopt
            : std::optional(decodeBiosensorStatus(quint32(biosensorWire)));
        QCOMPARE(int(StatusBarWidget::scaleIndicatorFor(scale)), scaleState);
        QCOMPARE(int(StatusBarWidget::biosensorIndicatorFor(bio)), biosensorState);
    }

    void statusColours()
    {
        // fromRgba() reads the top byte as alpha, and QColor's comparison includes alpha, so these
        // lines also demand fully opaque colours.
        QCOMPARE(StatusState::colorOf(StatusState::Good), QColor::fromRgba(0xFF33C600));
        QCOMPARE(StatusState::colorOf(StatusState::Warning), QColor::fromRgba(0xFFF5B100));
        QCOMPARE(StatusState::colorOf(StatusState::Error), QColor::fromRgba(0xFFE40000));
        QCOMPARE(StatusState::colorOf(StatusState::Empty), QColor::fromRgba(0xFF474747));
    }

    void wifiTable_data()
    {
        QTest::addColumn<uint>("nmState");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("state");
        const QString wifi = WifiConnectivity::wifiIcon;
        const QString noNet = WifiConnectivity::noInternetIcon;
        // Icon and state vary separately. Only 10, 50 and 60 take the no-internet icon, all with
        // Warning; the other rows share the Wi-Fi icon and differ by state alone.
        QTest::newRow("70") << 70u << "connectedGlobal" << wifi << int(StatusState::Good);
        QTest::newRow("10 asleep: amber, not grey")
            << 10u << "asleep" << noNet << int(StatusState::Warning);
        QTest::newRow("50") << 50u << "connectedLocal" << noNet << int(StatusState::Warning);
        QTest::newRow("60") << 60u << "connectedSite" << noNet << int(StatusState::Warning);
        QTest::newRow("0") << 0u << "unknown" << wifi << int(StatusState::Error);
        QTest::newRow("20") << 20u << "disconnected" << wifi << int(StatusState::Empty);
        // Name and entry are looked up apart: 30 and 40 keep names of their own, yet their icon
        // and colour equal those of 0.
        QTest::newRow("30 uses unknown's entry")
            << 30u << "disconnecting" << wifi << int(StatusState::Error);
        QTest::newRow("40 uses unknown's entry")
            << 40u << "connecting" << wifi << int(StatusState::Error);
        // A number between two listed ones must not be rounded to a neighbour; both name and entry
        // fall back to unknown.
        QTest::newRow("35 unlisted") << 35u << "unknown" << wifi << int(StatusState::Error);
    }

    void wifiTable()
    {
        QFETCH(uint, nmState);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(int, state);
        QCOMPARE(WifiConnectivity::nameOf(nmState), name);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's argument at the comma inside the braces.
        QCOMPARE(WifiConnectivity::entryFor(nmState),
            (WifiConnectivityEntry { icon, StatusState::Value(state) }));
    }

    void dialogMode_data()
    {
        QTest::addColumn<ScaleDataValue>("data");
        QTest::addColumn<int>("mode");
        const auto M = int(weightDialogMode::Measuring);
        const auto I = int(weightDialogMode::InvalidContact);
        const auto C = int(weightDialogMode::Complete);
        // The braces hold weight, unit, contact code, in progress and complete, in that order. The
        // last three decide the mode: without in progress the rows expect Measuring, and with it
        // complete wins over a bad contact code.
        QTest::newRow("in progress") << ScaleDataValue { 70, 1, 0, true, false } << M;
        QTest::newRow("in progress, feet off")
            << ScaleDataValue { 70, 1, 0xFFFD, true, false } << I;
        QTest::newRow("not in progress, feet off: measuring")
            << ScaleDataValue { 70, 1, 0xFFFD, false, false } << M;
        QTest::newRow("complete without in progress: measuring")
            << ScaleDataValue { 70, 1, 0, false, true } << M;
        QTest::newRow("complete") << ScaleDataValue { 70, 1, 0, true, true } << C;
        QTest::newRow("complete with feet off: complete")
            << ScaleDataValue { 70, 1, 0xFFFD, true, true } << C;
        // 0xFFFE is nonzero and right next to 0xFFFD, so this row fails if the contact check
        // becomes a range or a test for nonzero. Only the exact code means invalid contact.
        QTest::newRow("other contact code") << ScaleDataValue { 70, 1, 0xFFFE, true, false } << M;
    }

    void dialogMode()
    {
        QFETCH(ScaleDataValue, data);
        QFETCH(int, mode);
        QCOMPARE(int(weightDialogModeFor(data)), mode);
    }

    void dialogTexts()
    {
        QCOMPARE(weightDialogueProperties(weightDialogMode::Measuring).color,
            QColor::fromRgba(0xFFFF8A00));
        QCOMPARE(weightDialogueProperties(weightDialogMode::InvalidContact).heading,
            QStringLiteral("Invalid Contact"));
        QCOMPARE(weightDialogueProperties(weightDialogMode::InvalidContact).text,
            QStringLiteral("Place both feet directly on the electrodes"));
        QCOMPARE(weightDialogueProperties(weightDialogMode::Complete).text, QString());
        QCOMPARE(weightUnitText(0), QStringLiteral("Lbs"));
        QCOMPARE(weightUnitText(1), QStringLiteral("Kg"));
        // A unit code other than 0 or 1 shows question marks instead of passing for pounds or
        // kilograms.
        QCOMPARE(weightUnitText(2), QStringLiteral("??"));
        // The text has two decimals in each case: 72.456 rounds up to 72.46, 80 is padded to
        // 80.00, and 0.004 rounds down to 0.00.
        QCOMPARE(weightText(72.456), QStringLiteral("72.46"));
        QCOMPARE(weightText(80), QStringLiteral("80.00"));
        QCOMPARE(weightText(0.004), QStringLiteral("0.00"));
    }

    // The dots: the count as of the latest rebuild, all five on a complete reading; an error
    // shows "Whoops" and leaves the in-progress mark as it was.
    void dialogRebuilds()
    {
        MeasuringWeightDialog dialog(nullptr, 800, 1280);
        QVERIFY(!dialog.hasData());
        dialog.applyRecord({ 70, 1, 0, true, false });
        QVERIFY(dialog.hasData());
        // The reading is in progress and this is the first rebuild, so no dot is lit yet.
        QCOMPARE(dialog.shownProgress(), 0);
        QVERIFY(dialog.inProgress());
        dialog.applyError();
        QVERIFY(!dialog.hasData());
        QVERIFY(dialog.inProgress());
        // A record after an error brings the data back, and a complete one fills the dots in a
        // single step. Unit 0 changes the label only: 71 stays 71.00 and is not converted.
        dialog.applyRecord({ 71, 0, 0, true, true });
        QCOMPARE(dialog.mode(), weightDialogMode::Complete);
        QCOMPARE(dialog.shownProgress(), 5);
        QCOMPARE(dialog.unitText(), QStringLiteral("Lbs"));
        QCOMPARE(dialog.weightText(), QStringLiteral("71.00"));
    }

    void weighInNextDue_data()
    {
        // These date-times are built before the row's zone is set, so the test uses only their
        // date and time of day, never the instant they stand for.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("due");
        // The next weigh-in is due four calendar days later. From 28 February that is 4 March in
        // 2023, but 3 March in 2024, where the 29th takes up one of the days.
        QTest::newRow("28 Feb of a non-leap year")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2023, 2, 28), QTime(21, 0))
            << QDateTime(QDate(2023, 3, 4), QTime(21, 0));
        QTest::newRow("28 Feb of a leap year")
            << QByteArray("America/New_York") << QDateTime(QDate(2024, 2, 28), QTime(21, 0))
            << QDateTime(QDate(2024, 3, 3), QTime(21, 0));
        // The 750 ms are cut off, not rounded up, so the due time falls on the whole second
        // 10:15:30.
        QTest::newRow("fractions dropped, month rolls")
            << QByteArray("UTC") << QDateTime(QDate(2024, 1, 28), QTime(10, 15, 30, 750))
            << QDateTime(QDate(2024, 2, 1), QTime(10, 15, 30));
        QTest::newRow("year rolls")
            << QByteArray("Asia/Tokyo") << QDateTime(QDate(2023, 12, 30), QTime(23, 59, 59))
            << QDateTime(QDate(2024, 1, 3), QTime(23, 59, 59));
        // Berlin's clocks go forward on 26 March 2023, so only 95 hours lie between the two
        // instants. Adding 4 times 24 hours would give 11:15 instead of 10:15.
        QTest::newRow("across the spring DST change")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2023, 3, 24), QTime(10, 15))
            << QDateTime(QDate(2023, 3, 28), QTime(10, 15));
    }

    void weighInNextDue()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, due);
        setZone(zone.constData());
        // Local date-times built after the zone is set.
        const QDateTime localNow(now.date(), now.time(), Qt::LocalTime);
        const QDateTime localDue(due.date(), due.time(), Qt::LocalTime);
        // The temporary home comes before the WeighIn, so that the preferences confirm() writes
        // are the ones readPrefs() reads back below.
        TempHome home;
        Clock::instance()->freezeAt(localNow);

        WeighIn weighIn;
        // The spies are connected before confirm(), and the counts are checked straight after it
        // without running the event loop, so both signals must be emitted during the call.
        QSignalSpy cleared(&weighIn, &WeighIn::weighDueCleared);
        QSignalSpy armed(&weighIn, &WeighIn::weighDueArmed);
        QSignalSpy reached(&weighIn, &WeighIn::weighDueReached);
        weighIn.confirm();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(armed.size(), 1);
        QCOMPARE(armed.at(0).at(0).toLongLong(), localDue.toMSecsSinceEpoch());
        // The stored value must equal the signalled one. toInteger() is used because milliseconds
        // since the epoch do not fit the 32-bit result of toInt().
        const QJsonObject stored = QJsonDocument::fromJson(home.readPrefs()).object();
        QCOMPARE(stored.value(QStringLiteral("measure_weight_at")).toInteger(),
            localDue.toMSecsSinceEpoch());

        // The button comes back when that moment comes, not before.
        Clock::instance()->setNow(localDue.addSecs(-1));
        // One second early, the event loop gets time to deliver a signal that should not come;
        // without the wait, the zero below would prove nothing.
        QTest::qWait(20);
        QCOMPARE(reached.size(), 0);
        Clock::instance()->setNow(localDue);
        QTRY_COMPARE(reached.size(), 1);
    }

    // A record updates the devices list in place, checked by Qt's model tester on every
    // signal: rows keep their identity (a persistent index follows its device), a rename is a
    // data change, and an address given twice is listed once. "A:a" is address A named a.
    void deviceListUpdates_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("shown"); // the rows afterwards
        QTest::addColumn<QString>("counts"); // inserted, removed, moved, renamed rows
        QTest::newRow("insert") << "A:a C:c"
                                << "A:a B:b C:c"
                                << "A:a B:b C:c"
                                << "1 0 0 0";
        // Bringing C to the front must be reported as one move. A removal plus an insertion would
        // show the same rows but invalidate the persistent index of C.
        QTest::newRow("move") << "A:a B:b C:c"
                              << "C:c A:a B:b"
                              << "C:c A:a B:b"
                              << "0 0 1 0";
        QTest::newRow("rename") << "A:a B:b"
                                << "A:a B:bee"
                                << "A:a B:bee"
                                << "0 0 0 1";
        QTest::newRow("remove") << "A:a B:b C:c"
                                << "A:a C:c"
                                << "A:a C:c"
                                << "0 1 0 0";
        // The first entry for an address wins, name included: A stays "a", and "again" does not
        // even count as a rename.
        QTest::newRow("duplicate address") << "A:a"
                                           << "A:a B:b A:again"
                                           << "A:a B:b"
                                           << "1 0 0 0";
        // A and C go (2 removed), D moves ahead of B (1 moved), E comes in (1 inserted) and B
        // becomes "bee" (1 renamed). The second B is dropped, so "x" never appears.
        QTest::newRow("everything at once") << "A:a B:b C:c D:d"
                                            << "D:d E:e B:bee B:x"
                                            << "D:d E:e B:bee"
                                            << "1 2 1 1";
        QTest::newRow("same again") << "A:a B:b"
                                    << "A:a B:b"
                                    << "A:a B:b"
                                    << "0 0 0 0";
        // The counts are signals, and two neighbouring rows give 2, so rows are removed one at a
        // time and not as a range.
        QTest::newRow("emptied") << "A:a B:b"
                                 << ""
                                 << ""
                                 << "0 2 0 0";
    }
    void deviceListUpdates()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, shown);
        QFETCH(QString, counts);
        // The text puts the address first, but the element takes the name first, hence section 1
        // before section 0. SkipEmptyParts turns an empty string into an empty list, not into one
        // blank device.
        auto parse = [](const QString &text) {
            QList<DeviceListElement> list;
            for (const QString &item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                list.append(
                    { item.section(QLatin1Char(':'), 1), item.section(QLatin1Char(':'), 0, 0) });
            return list;
        };
        auto rows = [](const DeviceListModel &model) {
            QStringList out;
            for (int i = 0; i < model.rowCount(); ++i) {
                const QModelIndex at = model.index(i);
                out << model.data(at, DeviceListModel::AddressRole).toString() + QLatin1Char(':')
                        + model.data(at, DeviceListModel::NameRole).toString();
            }
            return out.join(QLatin1Char(' '));
        };
        DeviceListModel model;
        // The tester is attached while the model is still empty, so it also watches the first
        // fill. In QtTest mode a broken model rule is reported as a test failure.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDevices(parse(before));
        QList<QPersistentModelIndex> held;
        for (int i = 0; i < model.rowCount(); ++i)
            held.append(QPersistentModelIndex(model.index(i)));
        // The spies start after the first setDevices(), so the rows inserted by that call are not
        // counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy count(&model, &DeviceListModel::countChanged);
        model.setDevices(parse(after));
        QCOMPARE(rows(model), shown);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(inserted.size())
                     .arg(removed.size())
                     .arg(moved.size())
                     .arg(changed.size()),
            counts);
        // countChanged depends on the net size and comes at most once per update. Going from 4
        // devices to 3 gives one signal, however many rows came and went; a pure move or rename
        // gives none.
        QCOMPARE(count.size(), model.rowCount() != parse(before).size() ? 1 : 0);
        // Every device still listed is still the row it was.
        const QList<DeviceListElement> old = parse(before);
        // The "before" lists hold no address twice, so held and old line up by position. In the
        // everything-at-once row, the index of B goes from row 1 to row 2, while those of A and C
        // become invalid.
        for (int i = 0; i < held.size(); ++i) {
            const int now = model.indexOf(old.at(i).address);
            QCOMPARE(held.at(i).isValid(), now >= 0);
            if (now >= 0)
                QCOMPARE(held.at(i).row(), now);
        }
    }
};

QTEST_GUILESS_MAIN(TestDevicesLogic)
#include "tst_devices_logic.moc"
