#pragma once

#include "nmsettingsdict.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct NetworkManagerSettingConnection
{
    QString type;
    QString uuid;
    QString id;
};

struct NetworkManagerSettingWireless
{
    // The network name decoded from UTF-8.
    QString ssid;
    QString mode;
    // A network that does not broadcast its name: NetworkManager probes for it by name.
    bool hidden = false;
};

struct NetworkManagerSettingSecurity
{
    std::optional<QString> keyMgmt;
    std::optional<QString> authAlg;
    QString password;
};

struct NetworkManagerSettingIPv4
{
    QString method;
};

struct NetworkManagerSettingIPv6
{
    QString method;
};

struct NetworkManagerSettingReading;

// `NetworkManagerSetting`: one Wi-Fi connection profile as NetworkManager's settings dictionary.
// A record made for writing carries the password only until it has been serialized and sent; a
// record read back never holds a secret (its password reads "?").
class NetworkManagerSetting
{
public:
    // How `de` treats an SSID whose bytes are not valid UTF-8.
    enum class SsidDecoding {
        Strict, // fail, as for any malformed profile
        Lossy, // decode with replacement characters (for listing stored profiles)
    };

    // A new secured profile (WPA personal).
    NetworkManagerSetting(const QString &ssid, const QString &password);
    // A new open profile, without a security section.
    static NetworkManagerSetting unprotected(const QString &ssid);

    // The dictionary to send with "AddConnection"; groups and keys in NetworkManager's usual order.
    NmSettingsDict ser() const;
    // Reads a reply of "GetSettings". Fails on a missing required group or key, an "ssid" that is
    // not a list of bytes (or not UTF-8 when strict), or a non-boolean "autoconnect" / "hidden".
    static NetworkManagerSettingReading de(
        const NmSettingsDict &dictionary, SsidDecoding decoding = SsidDecoding::Strict);

    // Joins a network by its access point's own SSID bytes (they may not be UTF-8): the profile
    // carries these bytes exactly; `wireless.ssid` shows them decoded.
    void setSsidBytes(const QByteArray &bytes);
    QByteArray ssidBytes() const { return m_ssidBytes; }

    NetworkManagerSettingConnection connection;
    NetworkManagerSettingWireless wireless;
    std::optional<NetworkManagerSettingSecurity> security;
    NetworkManagerSettingIPv4 ipv4;
    NetworkManagerSettingIPv6 ipv6;

    // Decodes SSID bytes for display: UTF-8, with replacement characters for invalid sequences.
    static QString displaySsid(const QByteArray &bytes);
    static bool isValidUtf8(const QByteArray &bytes);

private:
    NetworkManagerSetting() = default;
    QByteArray m_ssidBytes;
};

// The outcome of `NetworkManagerSetting::de`: the record, or why it could not be read.
struct NetworkManagerSettingReading
{
    std::optional<NetworkManagerSetting> value;
    QString error;
};
