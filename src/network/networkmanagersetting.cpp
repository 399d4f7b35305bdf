/*
 * Builds Wi-Fi profiles, turns them into nested settings groups and reads such groups back.
 * Secured profiles start as open ones and gain a security section. The SSID is held twice, as
 * exact bytes and as decoded text, and ser sends only the bytes. Reading goes through a helper
 * that remembers the first problem, so de walks the whole dictionary and decides at the end
 * whether to hand out the record.
 */
#include "networkmanagersetting.h"

#include <QStringDecoder>
#include <QUuid>

namespace {

const QString kConnection = QStringLiteral("connection");
const QString kWireless = QStringLiteral("802-11-wireless");
const QString kSecurity = QStringLiteral("802-11-wireless-security");
const QString kIpv4 = QStringLiteral("ipv4");
const QString kIpv6 = QStringLiteral("ipv6");

// A value read as text is taken in its textual form (numbers in decimal, booleans as words).
QString textOf(const QVariant &value)
{
    return value.toString();
}

// Keeps the first error only, so de can chain lookups without a check after each one; later
// failures leave the earlier message in place.
struct Reader
{
    QString error;

    const NmSettingsGroup *group(const NmSettingsDict &dict, const QString &name)
    {
        const NmSettingsGroup *found = NmSettings::group(dict, name);
        if (!found && error.isEmpty())
            error = QStringLiteral("missing group \"%1\"").arg(name);
        return found;
    }

    QString text(const NmSettingsGroup *group, const QString &groupName, const QString &key)
    {
        const QVariant *found = group ? NmSettings::value(*group, key) : nullptr;
        if (!found) {
            // A null group was already reported by group(), so only a key absent from a group that
            // exists is reported here.
            if (group && error.isEmpty())
                error = QStringLiteral("missing key \"%1\" in \"%2\"").arg(key, groupName);
            return {};
        }
        return textOf(*found);
    }

    // Optional booleans are checked, not kept.
    void optionalBool(const NmSettingsGroup *group, const QString &groupName, const QString &key)
    {
        const QVariant *found = group ? NmSettings::value(*group, key) : nullptr;
        // An absent key passes. The stored type itself is compared, so the number 1 or the text
        // "true" is refused although QVariant could convert either to a boolean.
        if (found && found->typeId() != QMetaType::Bool && error.isEmpty())
            error = QStringLiteral("\"%1\" in \"%2\" is not a boolean").arg(key, groupName);
    }
};

} // namespace

NetworkManagerSetting::NetworkManagerSetting(const QString &ssid, const QString &password)
    : NetworkManagerSetting(unprotected(ssid))
{
    // Only this section sets a secured profile apart from an open one; ser writes the security
    // group exactly when it is present.
    security = NetworkManagerSettingSecurity { QStringLiteral("wpa-psk"), QStringLiteral("open"),
        password };
}

NetworkManagerSetting NetworkManagerSetting::unprotected(const QString &ssid)
{
    NetworkManagerSetting record;
    // Each call draws a fresh UUID, so two profiles made for the same SSID remain distinct.
    record.connection = { QStringLiteral("802-11-wireless"),
        QUuid::createUuid().toString(QUuid::WithoutBraces), ssid };
    record.wireless = { ssid, QStringLiteral("infrastructure") };
    record.ipv4.method = QStringLiteral("auto");
    record.ipv6.method = QStringLiteral("auto");
    // Must agree with wireless.ssid: ser takes the name from these bytes and never from the text.
    record.m_ssidBytes = ssid.toUtf8();
    return record;
}

void NetworkManagerSetting::setSsidBytes(const QByteArray &bytes)
{
    m_ssidBytes = bytes;
    wireless.ssid = displaySsid(bytes);
    // Replaces whatever id was set before, so a caller wanting a different id has to assign it
    // after this call.
    connection.id = wireless.ssid;
}

NmSettingsDict NetworkManagerSetting::ser() const
{
    NmSettingsDict dict {
        { kConnection,
            { { QStringLiteral("type"), connection.type },
                { QStringLiteral("uuid"), connection.uuid },
                { QStringLiteral("id"), connection.id } } },
        { kWireless,
            { { QStringLiteral("ssid"), m_ssidBytes },
                { QStringLiteral("mode"), wireless.mode } } },
        { kIpv4, { { QStringLiteral("method"), ipv4.method } } },
        { kIpv6, { { QStringLiteral("method"), ipv6.method } } },
    };
    // Index 1 is the wireless group, so it must stay second in the list above. The key is left out
    // when false, which is NetworkManager's default.
    if (wireless.hidden)
        dict[1].second.append({ QStringLiteral("hidden"), true });
    if (security) {
        // Unset optionals leave their keys out. An unset keyMgmt also compares unequal to "owe",
        // so such a section still sends its psk.
        NmSettingsGroup group;
        if (security->keyMgmt)
            group.append({ QStringLiteral("key-mgmt"), *security->keyMgmt });
        if (security->authAlg)
            group.append({ QStringLiteral("auth-alg"), *security->authAlg });
        // Enhanced Open has no key to send.
        if (security->keyMgmt != QStringLiteral("owe"))
            group.append({ QStringLiteral("psk"), security->password });
        dict.append({ kSecurity, group });
    }
    return dict;
}

NetworkManagerSettingReading NetworkManagerSetting::de(
    const NmSettingsDict &dictionary, SsidDecoding decoding)
{
    Reader read;
    NetworkManagerSetting record;

    const NmSettingsGroup *connection = read.group(dictionary, kConnection);
    record.connection.id = read.text(connection, kConnection, QStringLiteral("id"));
    record.connection.type = read.text(connection, kConnection, QStringLiteral("type"));
    record.connection.uuid = read.text(connection, kConnection, QStringLiteral("uuid"));
    read.optionalBool(connection, kConnection, QStringLiteral("autoconnect"));

    const NmSettingsGroup *wireless = read.group(dictionary, kWireless);
    if (wireless) {
        // Not read through text(), which would turn the value into a string: the type has to be
        // checked and the bytes kept exactly as they came.
        const QVariant *ssid = NmSettings::value(*wireless, QStringLiteral("ssid"));
        if (!ssid) {
            if (read.error.isEmpty())
                read.error = QStringLiteral("missing key \"ssid\" in \"802-11-wireless\"");
        } else if (ssid->typeId() != QMetaType::QByteArray) {
            if (read.error.isEmpty())
                read.error = QStringLiteral("\"ssid\" is not a list of bytes");
        } else {
            record.m_ssidBytes = ssid->toByteArray();
            // In lossy mode a name holding the byte 0xFF is accepted: the text shows U+FFFD while
            // m_ssidBytes keeps 0xFF, so ser would still send the original name.
            if (decoding == SsidDecoding::Strict && !isValidUtf8(record.m_ssidBytes)
                && read.error.isEmpty())
                read.error = QStringLiteral("\"ssid\" is not valid UTF-8");
            record.wireless.ssid = displaySsid(record.m_ssidBytes);
        }
    }
    record.wireless.mode = read.text(wireless, kWireless, QStringLiteral("mode"));
    read.optionalBool(wireless, kWireless, QStringLiteral("hidden"));

    // No secret is read back: a stored secured profile shows "?" as its password.
    if (const NmSettingsGroup *security = NmSettings::group(dictionary, kSecurity)) {
        // Looked up without read.group because the section is optional: its absence means an open
        // profile, not an error. The placeholder is ordinary text to ser, which would send it as
        // the psk, so set a real password before writing such a record.
        NetworkManagerSettingSecurity section;
        section.password = QStringLiteral("?");
        if (const QVariant *v = NmSettings::value(*security, QStringLiteral("auth-alg")))
            section.authAlg = textOf(*v);
        if (const QVariant *v = NmSettings::value(*security, QStringLiteral("key-mgmt")))
            section.keyMgmt = textOf(*v);
        record.security = section;
    }

    const NmSettingsGroup *ipv4 = read.group(dictionary, kIpv4);
    record.ipv4.method = read.text(ipv4, kIpv4, QStringLiteral("method"));
    const NmSettingsGroup *ipv6 = read.group(dictionary, kIpv6);
    record.ipv6.method = read.text(ipv6, kIpv6, QStringLiteral("method"));

    // One recorded error discards the whole record, so callers never receive a half-filled one.
    if (!read.error.isEmpty())
        return { std::nullopt, read.error };
    return { std::move(record), {} };
}

bool NetworkManagerSetting::isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder call returns a lazy result; converting it to QString is what runs the decoding.
    // Without this variable hasError() would have nothing to report.
    const QString text = decoder(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

QString NetworkManagerSetting::displaySsid(const QByteArray &bytes)
{
    // Different byte strings can give the same text, as the single bytes 0xFE and 0xFF both do, so
    // compare networks by their bytes.
    return QString::fromUtf8(bytes);
}
