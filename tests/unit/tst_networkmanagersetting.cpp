/*
 * Checks how Wi-Fi profiles are turned into NetworkManager settings and read back, and how an
 * access point's flags are classified. A record goes through ser() into an ordered list of groups,
 * through NmVariant into a GVariant and back, and through de() into a record again or an error.
 * The reading tests start from one stored profile and alter it with without() and with(), so a row
 * differs from a good profile only in what its name says. The access point tests are tables over
 * static functions. Everything works on values built in memory.
 */
#include <glib.h>
// GLib before Qt (GLib's "signals" member names).
#include "networkmanagersetting.h"
#include "nmvariant.h"
#include "wifiaccesspoint.h"

#include <QRegularExpression>
#include <QTest>

// Lets QTest carry whole settings dictionaries as a column of a data table.
Q_DECLARE_METATYPE(NmSettingsDict)

namespace {

// The dictionary is a list of pairs, so the names come out in stored order and a comparison checks
// the order as well as the content.
QStringList groupNames(const NmSettingsDict &dict)
{
    QStringList names;
    for (const auto &group : dict)
        names.append(group.first);
    return names;
}

// A missing group gives an empty list, the same as a group without keys.
QStringList keysOf(const NmSettingsDict &dict, const QString &group)
{
    QStringList keys;
    if (const NmSettingsGroup *found = NmSettings::group(dict, group)) {
        for (const auto &entry : *found)
            keys.append(entry.first);
    }
    return keys;
}

// What NetworkManager returns for a profile this system wrote: the same groups, no secret, and a
// few keys of its own.
NmSettingsDict storedProfile()
{
    // Differs from what ser() writes in ways de() must accept: "autoconnect", "timestamp" and
    // "hidden" are extra, the keys of "connection" come in another order, and there is no "psk".
    // The ssid is a byte array, not text, as de() demands.
    return {
        { QStringLiteral("connection"),
            { { QStringLiteral("id"), QStringLiteral("Home") },
                { QStringLiteral("type"), QStringLiteral("802-11-wireless") },
                { QStringLiteral("uuid"), QStringLiteral("0b0f4c8e-8d8c-4a9e-9c1e-2f0e3c9b6a11") },
                { QStringLiteral("autoconnect"), true },
                { QStringLiteral("timestamp"), qulonglong(1700000000) } } },
        { QStringLiteral("802-11-wireless"),
            { { QStringLiteral("ssid"), QByteArray("Home") },
                { QStringLiteral("mode"), QStringLiteral("infrastructure") },
                { QStringLiteral("hidden"), false } } },
        { QStringLiteral("802-11-wireless-security"),
            { { QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk") },
                { QStringLiteral("auth-alg"), QStringLiteral("open") } } },
        { QStringLiteral("ipv4"), { { QStringLiteral("method"), QStringLiteral("auto") } } },
        { QStringLiteral("ipv6"), { { QStringLiteral("method"), QStringLiteral("auto") } } },
    };
}

// Works on its own copy, so calls can be nested and one profile reused for many rows. With no key
// the whole group goes; with a key only that entry goes and the group stays, even if it is then
// empty. An unknown group or key changes nothing.
NmSettingsDict without(NmSettingsDict dict, const QString &group, const QString &key = {})
{
    for (qsizetype i = 0; i < dict.size(); ++i) {
        if (dict[i].first != group)
            continue;
        if (key.isEmpty()) {
            // Returning at once keeps the loop from going on over a list whose elements have just
            // shifted.
            dict.removeAt(i);
            return dict;
        }
        dict[i].second.removeIf([&](const auto &entry) { return entry.first == key; });
    }
    return dict;
}

// Replaces or adds one entry: the old one is removed first, so the key is never there twice, and
// the new one goes to the end of the group. The key must not be empty, or without() would drop the
// whole group and the value would have nowhere to go. A group that does not exist is not created.
NmSettingsDict with(NmSettingsDict dict, const QString &group, const QString &key, QVariant value)
{
    dict = without(dict, group, key);
    for (auto &entry : dict) {
        if (entry.first == group)
            entry.second.append({ key, value });
    }
    return dict;
}

} // namespace

class TestNetworkManagerSetting : public QObject
{
    Q_OBJECT
private slots:
    void serLayout_data()
    {
        QTest::addColumn<bool>("secured");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("open") << false
                              << QStringList { "connection", "802-11-wireless", "ipv4", "ipv6" };
        // The security group comes last, after both IP groups, and the printed form below relies
        // on the same order.
        QTest::newRow("secured") << true
                                 << QStringList { "connection", "802-11-wireless", "ipv4", "ipv6",
                                        "802-11-wireless-security" };
    }

    void serLayout()
    {
        QFETCH(bool, secured);
        QFETCH(QStringList, groups);
        // The two-argument constructor makes a protected profile, while unprotected() makes one
        // without a security group.
        const NetworkManagerSetting record = secured
            ? NetworkManagerSetting(QStringLiteral("Home"), QStringLiteral("s3cret pass"))
            : NetworkManagerSetting::unprotected(QStringLiteral("Home"));
        const NmSettingsDict dict = record.ser();
        QCOMPARE(groupNames(dict), groups);
        // The key lists are compared whole, so an additional key in one of these groups fails here
        // before the printed form is looked at.
        QCOMPARE(keysOf(dict, "connection"), (QStringList { "type", "uuid", "id" }));
        QCOMPARE(keysOf(dict, "802-11-wireless"), (QStringList { "ssid", "mode" }));
        QCOMPARE(keysOf(dict, "ipv4"), QStringList { "method" });
        QCOMPARE(keysOf(dict, "ipv6"), QStringList { "method" });

        // On the bus: exactly a{sa{sv}} with "ssid" as bytes and everything else as text.
        GVariant *variant = g_variant_ref_sink(NmVariant::fromSettings(dict));
        // The printed text belongs to the caller and is released with g_free. With type
        // annotations on, the ssid shows as "byte" followed by its values, which tells an array of
        // bytes from a string: 0x48, 0x6f, 0x6d, 0x65 is "Home".
        gchar *text = g_variant_print(variant, TRUE);
        const QString printed = QString::fromUtf8(text);
        g_free(text);
        g_variant_unref(variant);
        // The UUID is new for each record, so it is filled in from the record itself. The closing
        // brace is left off until the security group, if there is one, has been appended.
        QString expected = QStringLiteral(
            "{'connection': {'type': <'802-11-wireless'>, 'uuid': <'%1'>, 'id': <'Home'>}, "
            "'802-11-wireless': {'ssid': <[byte 0x48, 0x6f, 0x6d, 0x65]>, 'mode': "
            "<'infrastructure'>}, 'ipv4': {'method': <'auto'>}, 'ipv6': {'method': <'auto'>}")
                               .arg(record.connection.uuid);
        if (secured)
            expected += QStringLiteral(", '802-11-wireless-security': {'key-mgmt': <'wpa-psk'>, "
                                       "'auth-alg': <'open'>, 'psk': <'s3cret pass'>}");
        QCOMPARE(printed, expected + QStringLiteral("}"));
    }

    // Two records made from the same arguments must still get different UUIDs, since a UUID is
    // what tells profiles apart.
    void freshUuids()
    {
        const NetworkManagerSetting a(QStringLiteral("Home"), QStringLiteral("x"));
        const NetworkManagerSetting b(QStringLiteral("Home"), QStringLiteral("x"));
        // The third block must begin with 4, the version for random UUIDs, and the fourth with 8,
        // 9, a or b, the standard variant. Upper case would not match.
        const QRegularExpression v4(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(v4.match(a.connection.uuid).hasMatch(), qPrintable(a.connection.uuid));
        QVERIFY2(v4.match(b.connection.uuid).hasMatch(), qPrintable(b.connection.uuid));
        QVERIFY(a.connection.uuid != b.connection.uuid);
    }

    // Through the bus representation and back, as a profile travels to NetworkManager and back.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<bool>("secured");
        QTest::newRow("ascii open") << QStringLiteral("Clinic-Guest") << false;
        // Takes two to four UTF-8 bytes for each of its accented letters and its symbol, so a
        // conversion through Latin-1, or one that counts characters instead of bytes, would show.
        QTest::newRow("non-ascii secured") << QStringLiteral("Café Ünïcødé 📶") << true;
    }

    void roundTrip()
    {
        QFETCH(QString, ssid);
        QFETCH(bool, secured);
        const NetworkManagerSetting written = secured ? NetworkManagerSetting(ssid, "pw")
                                                      : NetworkManagerSetting::unprotected(ssid);
        QCOMPARE(written.ssidBytes(), ssid.toUtf8());
        // g_variant_ref_sink turns a floating reference into one held here, so the single unref
        // below balances it.
        GVariant *variant = g_variant_ref_sink(NmVariant::fromSettings(written.ser()));
        const std::optional<NmSettingsDict> back = NmVariant::toSettings(variant);
        g_variant_unref(variant);
        // The variant has already been released at this point, so the dictionary must hold its own
        // data. The check also has to come before the dereference below; a failed QVERIFY leaves
        // the function.
        QVERIFY(back);
        const auto read = NetworkManagerSetting::de(*back);
        // de() returns a value and an error text side by side; the text becomes the failure
        // message when there is no value.
        QVERIFY2(read.value, qPrintable(read.error));
        QCOMPARE(read.value->wireless.ssid, ssid);
        QCOMPARE(read.value->connection.id, ssid);
        QCOMPARE(read.value->connection.uuid, written.connection.uuid);
        QCOMPARE(read.value->security.has_value(), secured);
        // "pw" went in, but reading gives the fixed text "?": the password field of a record that
        // was read must not be taken for the real one.
        if (secured)
            QCOMPARE(read.value->security->password, QStringLiteral("?"));
    }

    void readsStoredProfile()
    {
        const auto read = NetworkManagerSetting::de(storedProfile());
        QVERIFY2(read.value, qPrintable(read.error));
        const NetworkManagerSetting &r = *read.value;
        QCOMPARE(r.connection.id, QStringLiteral("Home"));
        QCOMPARE(r.connection.type, QStringLiteral("802-11-wireless"));
        QCOMPARE(r.wireless.ssid, QStringLiteral("Home"));
        QCOMPARE(r.wireless.mode, QStringLiteral("infrastructure"));
        QVERIFY(r.security);
        // keyMgmt and authAlg are optional, so the comparison is with a filled optional and fails
        // for an absent value as well as for a wrong one.
        QCOMPARE(r.security->keyMgmt, std::optional<QString>(QStringLiteral("wpa-psk")));
        QCOMPARE(r.security->authAlg, std::optional<QString>(QStringLiteral("open")));
        // No secret is read back, even when one is there.
        QCOMPARE(r.security->password, QStringLiteral("?"));
        QCOMPARE(r.ipv4.method, QStringLiteral("auto"));
        QCOMPARE(r.ipv6.method, QStringLiteral("auto"));
    }

    void readsVariants_data()
    {
        QTest::addColumn<NmSettingsDict>("dict");
        QTest::addColumn<bool>("hasSecurity");
        QTest::addColumn<bool>("hasKeyMgmt");
        QTest::addColumn<QString>("id");
        QTest::newRow("open profile")
            << without(storedProfile(), "802-11-wireless-security") << false << false << "Home";
        // Only the key is removed and "auth-alg" remains, so the group still counts as security
        // while its keyMgmt is empty.
        QTest::newRow("security without key-mgmt")
            << without(storedProfile(), "802-11-wireless-security", "key-mgmt") << true << false
            << "Home";
        QTest::newRow("psk is never read")
            << with(storedProfile(), "802-11-wireless-security", "psk", QStringLiteral("secret"))
            << true << true << "Home";
        // Both keys may be absent. With a value of the wrong type they are refused, as the failure
        // table shows.
        QTest::newRow("no autoconnect, no hidden") << without(
            without(storedProfile(), "connection", "autoconnect"), "802-11-wireless", "hidden")
                                                   << true << true << "Home";
        // The number 42 becomes the text "42". This leniency is for text fields; the boolean keys
        // and the ssid are held to their types.
        QTest::newRow("id given as a number is read as text")
            << with(storedProfile(), "connection", "id", qulonglong(42)) << true << true << "42";
    }

    void readsVariants()
    {
        QFETCH(NmSettingsDict, dict);
        QFETCH(bool, hasSecurity);
        QFETCH(bool, hasKeyMgmt);
        QFETCH(QString, id);
        const auto read = NetworkManagerSetting::de(dict);
        QVERIFY2(read.value, qPrintable(read.error));
        QCOMPARE(read.value->security.has_value(), hasSecurity);
        // Without a security group the optional is empty, and looking inside it would be
        // undefined.
        if (hasSecurity) {
            QCOMPARE(read.value->security->keyMgmt.has_value(), hasKeyMgmt);
            QCOMPARE(read.value->security->password, QStringLiteral("?"));
        }
        QCOMPARE(read.value->connection.id, id);
    }

    // One row for each way a profile can be unusable. Together the rows fix what de() requires:
    // the groups for connection, wireless and both IP versions, and in them id, type, uuid, ssid,
    // mode and the two methods.
    void deFailures_data()
    {
        QTest::addColumn<NmSettingsDict>("dict");
        const NmSettingsDict p = storedProfile();
        QTest::newRow("no connection group") << without(p, "connection");
        QTest::newRow("no id") << without(p, "connection", "id");
        QTest::newRow("no type") << without(p, "connection", "type");
        QTest::newRow("no uuid") << without(p, "connection", "uuid");
        QTest::newRow("autoconnect not boolean")
            << with(p, "connection", "autoconnect", QStringLiteral("yes"));
        QTest::newRow("no wireless group") << without(p, "802-11-wireless");
        QTest::newRow("no ssid") << without(p, "802-11-wireless", "ssid");
        // The right name in the wrong type: the ssid has to arrive as bytes, and text is not
        // converted.
        QTest::newRow("ssid as text") << with(p, "802-11-wireless", "ssid", QStringLiteral("Home"));
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. This row uses the default
        // decoding, which refuses them; lossySsid() covers the other one.
        QTest::newRow("ssid not utf-8")
            << with(p, "802-11-wireless", "ssid", QByteArray("\xff\xfe"));
        QTest::newRow("no mode") << without(p, "802-11-wireless", "mode");
        // A number is not taken for a boolean, not even 1.
        QTest::newRow("hidden not boolean") << with(p, "802-11-wireless", "hidden", qulonglong(1));
        QTest::newRow("no ipv4") << without(p, "ipv4");
        QTest::newRow("no ipv4 method") << without(p, "ipv4", "method");
        QTest::newRow("no ipv6") << without(p, "ipv6");
        QTest::newRow("no ipv6 method") << without(p, "ipv6", "method");
        QTest::newRow("empty") << NmSettingsDict {};
    }

    void deFailures()
    {
        QFETCH(NmSettingsDict, dict);
        const auto read = NetworkManagerSetting::de(dict);
        // A failure means no value together with a reason that can be shown; callers may count on
        // both.
        QVERIFY(!read.value);
        QVERIFY(!read.error.isEmpty());
    }

    // Listing stored profiles shows a non-UTF-8 name with replacement characters.
    void lossySsid()
    {
        // 0xe9 opens a three-byte UTF-8 sequence, but the name ends there. Lossy decoding puts one
        // U+FFFD in its place, where the default would fail the whole profile.
        const auto read = NetworkManagerSetting::de(
            with(storedProfile(), "802-11-wireless", "ssid", QByteArray("Caf\xe9")),
            NetworkManagerSetting::SsidDecoding::Lossy);
        QVERIFY2(read.value, qPrintable(read.error));
        QCOMPARE(read.value->wireless.ssid, QStringLiteral("Caf\uFFFD"));
    }

    // Joining by the access point's own bytes sends them unchanged.
    void ssidBytesSentAsIs()
    {
        // The text alone cannot give the name back: encoded, U+FFFD would become the three bytes
        // EF BF BD instead of E9. The raw bytes therefore have to be set separately and win over
        // the text in ser().
        NetworkManagerSetting record(QStringLiteral("Caf\uFFFD"), QStringLiteral("pw"));
        record.setSsidBytes(QByteArray("Caf\xe9"));
        const NmSettingsDict dict = record.ser();
        // Points into dict, which must stay alive and unchanged while the pointer is used.
        const NmSettingsGroup *wireless = NmSettings::group(dict, "802-11-wireless");
        QVERIFY(wireless);
        QCOMPARE(NmSettings::value(*wireless, "ssid")->toByteArray(), QByteArray("Caf\xe9"));
    }

    void variantsOfOtherTypes()
    {
        // A reply that is not a settings dictionary is refused; odd values arrive as text.
        GVariant *notSettings = g_variant_ref_sink(g_variant_new_string("x"));
        QVERIFY(!NmVariant::toSettings(notSettings));
        g_variant_unref(notSettings);
        // In GVariant text "@as" marks an array of strings and "@u" an unsigned 32-bit number.
        // Neither is a plain string, yet both must come through.
        GVariant *odd = g_variant_ref_sink(
            g_variant_new_parsed("{'connection': {'id': <@as ['a', 'b']>, 'n': <@u 7>}}"));
        const auto dict = NmVariant::toSettings(odd);
        g_variant_unref(odd);
        QVERIFY(dict);
        const NmSettingsGroup *group = NmSettings::group(*dict, "connection");
        // The array arrives as its printed GVariant text, while the number stays usable as a
        // number.
        QCOMPARE(NmSettings::value(*group, "id")->toString(), QStringLiteral("['a', 'b']"));
        QCOMPARE(NmSettings::value(*group, "n")->toULongLong(), 7ull);
    }

    // The table gives an access point's three flag words and what the three static functions must
    // make of them. "secured" and "security" are separate columns because they can disagree, as
    // the OWE row shows.
    void accessPointSecurity_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("wpa");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<bool>("secured");
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("keyMgmt");
        using S = WifiAccessPoint::Security;
        QTest::newRow("open") << 0u << 0u << 0u << false << int(S::Open) << "wpa-psk";
        // The lowest WPA bit alone is enough for Personal. The WEP row below has the same flags
        // but neither WPA nor RSN bits.
        QTest::newRow("wep pair bit") << 1u << 0x1u << 0u << true << int(S::Personal) << "wpa-psk";
        // The bit is ignored for security, but the WPA word is not zero, so this does not count as
        // WEP either, although the first flag is set.
        QTest::newRow("bit above the mask")
            << 1u << 0x2000u << 0u << false << int(S::Open) << "wpa-psk";
        QTest::newRow("wpa2 personal")
            << 1u << 0u << 0x188u << true << int(S::Personal) << "wpa-psk";
        QTest::newRow("wpa3 only") << 1u << 0u << 0x488u << true << int(S::Sae) << "sae";
        // 0x588 is 0x188 and 0x488 combined, so the network offers both the WPA2 and the WPA3 way.
        // It is classed as Personal and joined with "wpa-psk", not "sae".
        QTest::newRow("wpa3 transition")
            << 1u << 0u << 0x588u << true << int(S::Personal) << "wpa-psk";
        // Enterprise has no key management of its own here; keyMgmtFor() gives "wpa-psk" for it,
        // as it does for Open and WEP in this table.
        QTest::newRow("enterprise")
            << 1u << 0x200u << 0x200u << true << int(S::Enterprise) << "wpa-psk";
        // Enhanced Open encrypts without a password; the open half of a transition pair
        // announces the other half.
        QTest::newRow("owe") << 1u << 0u << 0x888u << false << int(S::Owe) << "owe";
        QTest::newRow("owe transition")
            << 0u << 0u << 0x1000u << false << int(S::Open) << "wpa-psk";
        // The privacy bit without WPA or RSN: WEP.
        QTest::newRow("wep") << 1u << 0u << 0u << true << int(S::Wep) << "wpa-psk";
    }

    void accessPointSecurity()
    {
        QFETCH(uint, flags);
        QFETCH(uint, wpa);
        QFETCH(uint, rsn);
        QFETCH(bool, secured);
        QFETCH(int, security);
        QFETCH(QString, keyMgmt);
        QCOMPARE(WifiAccessPoint::isSecured(flags, wpa, rsn), secured);
        // Compared as int because the column holds the enum value as one.
        QCOMPARE(int(WifiAccessPoint::securityOf(flags, wpa, rsn)), security);
        QCOMPARE(
            WifiAccessPoint::keyMgmtFor(WifiAccessPoint::securityOf(flags, wpa, rsn)), keyMgmt);
    }

    // A stored profile against the network as it is now, by NetworkManager's rules: one that
    // does not fit never gets past the supplicant.
    void profileFits_data()
    {
        // An empty key management stands for an open profile, one without a security group.
        QTest::addColumn<QString>("keyMgmt");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("rsn");
        QTest::addColumn<bool>("fits");
        QTest::newRow("open, still open") << QString() << 0u << 0u << true;
        QTest::newRow("open, now WPA2") << QString() << 1u << 0x188u << false;
        // Both security words are zero, so only the first flag tells this network from an open
        // one.
        QTest::newRow("open, now WEP") << QString() << 1u << 0u << false;
        // The open half of the pair has the first flag clear, so a plain open profile still fits
        // it.
        QTest::newRow("open, OWE transition") << QString() << 0u << 0x1000u << true;
        QTest::newRow("WPA2, still WPA2") << "wpa-psk" << 1u << 0x188u << true;
        QTest::newRow("WPA2, now transition") << "wpa-psk" << 1u << 0x588u << true;
        // 0x488 lacks the 0x100 bit found in 0x188 and 0x588, so a WPA2 profile has nothing left
        // to match. In the row before, 0x588 still has it.
        QTest::newRow("WPA2, now WPA3 only") << "wpa-psk" << 1u << 0x488u << false;
        QTest::newRow("WPA2, now open") << "wpa-psk" << 0u << 0u << false;
        QTest::newRow("SAE, transition") << "sae" << 1u << 0x588u << true;
        QTest::newRow("OWE") << "owe" << 1u << 0x888u << true;
    }
    void profileFits()
    {
        QFETCH(QString, keyMgmt);
        QFETCH(uint, flags);
        QFETCH(uint, rsn);
        QFETCH(bool, fits);
        // The WPA word is fixed at 0, so this table covers matching by the RSN word and the first
        // flag only.
        QCOMPARE(WifiAccessPoint::profileFits(keyMgmt, flags, 0, rsn), fits);
    }

    // The steps are at 25, 50 and 75, each belonging to the higher icon: 24 gives one bar and 25
    // two, 74 three and 75 the full sign. Strength 0 still shows one bar.
    void bars_data()
    {
        QTest::addColumn<uint>("strength");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0u << "network_wifi_1_bar";
        QTest::newRow("24") << 24u << "network_wifi_1_bar";
        QTest::newRow("25") << 25u << "network_wifi_2_bar";
        QTest::newRow("50") << 50u << "network_wifi_3_bar";
        QTest::newRow("74") << 74u << "network_wifi_3_bar";
        // The full sign has another name prefix than the partial ones, so the icon name cannot be
        // built from a bar count alone.
        QTest::newRow("75") << 75u << "signal_wifi_4_bar";
        QTest::newRow("100") << 100u << "signal_wifi_4_bar";
    }

    void bars()
    {
        QFETCH(uint, strength);
        QFETCH(QString, icon);
        QCOMPARE(WifiAccessPoint::barsIcon(strength), icon);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerSetting)
#include "tst_networkmanagersetting.moc"
