#include <glib.h>
// GLib before Qt: GLib's "signals" member names clash with Qt's keyword.

// Fuzzes the Wi-Fi profile reader with what NetworkManager's "GetSettings" reply carries: the
// input is a serialized GVariant (GLib checks untrusted data as it reads it), converted to the
// shell's settings dictionary and read as a profile, strictly and leniently. Nothing may crash;
// a profile read back never holds a secret; the dictionary survives a trip through GVariant
// unchanged, and reads the same after it.
//
// Input: one byte, then the serialized value. The value's type is a{sa{sv}}, unless the byte is
// 7 modulo 8: then a type string ending in a zero byte comes first (for values of other types,
// which the reader must refuse).
#include "networkmanagersetting.h"
#include "nmvariant.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "nmsetting fuzzer: %s %s\n", what, qPrintable(detail));
    std::abort();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    return a == b;
}

bool sameDict(const NmSettingsDict &a, const NmSettingsDict &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const NmSettingsGroup &x = a.at(i).second, &y = b.at(i).second;
        if (a.at(i).first != b.at(i).first || x.size() != y.size())
            return false;
        for (qsizetype k = 0; k < x.size(); ++k) {
            if (x.at(k).first != y.at(k).first || !sameValue(x.at(k).second, y.at(k).second))
                return false;
        }
    }
    return true;
}

void checkRecord(const NetworkManagerSettingReading &read, const NmSettingsDict &dict)
{
    if (!read.value)
        return;
    if (read.value->security && read.value->security->password != QStringLiteral("?"))
        fail("a profile read back holds a password:", read.value->security->password);
    const NmSettingsGroup *wireless = NmSettings::group(dict, QStringLiteral("802-11-wireless"));
    const QVariant *ssid
        = wireless ? NmSettings::value(*wireless, QStringLiteral("ssid")) : nullptr;
    if (!ssid || read.value->ssidBytes() != ssid->toByteArray())
        fail("the profile's SSID bytes are not the dictionary's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray typeString = "a{sa{sv}}";
    size_t at = 1;
    if (data[0] % 8 == 7) {
        const auto *end = static_cast<const uint8_t *>(std::memchr(data + 1, 0, size - 1));
        if (!end)
            return 0;
        typeString = QByteArray(reinterpret_cast<const char *>(data + 1), end - data - 1);
        at = size_t(end - data) + 1;
        if (!g_variant_type_string_is_valid(typeString.constData())
            || !g_variant_type_is_definite(G_VARIANT_TYPE(typeString.constData())))
            return 0;
    }
    // A copy: GLib wants the serialized data aligned for the type.
    GBytes *bytes = g_bytes_new(data + at, size - at);
    GVariant *value = g_variant_ref_sink(
        g_variant_new_from_bytes(G_VARIANT_TYPE(typeString.constData()), bytes, FALSE));
    g_bytes_unref(bytes);

    const std::optional<NmSettingsDict> dict = NmVariant::toSettings(value);
    const bool isSettings = g_variant_is_of_type(value, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_unref(value);
    if (dict.has_value() != isSettings)
        fail("a{sa{sv}} refused or another type accepted:", QString::fromLatin1(typeString));
    if (!dict)
        return 0;

    using Decoding = NetworkManagerSetting::SsidDecoding;
    const NetworkManagerSettingReading strict = NetworkManagerSetting::de(*dict, Decoding::Strict);
    const NetworkManagerSettingReading lossy = NetworkManagerSetting::de(*dict, Decoding::Lossy);
    if (strict.value.has_value() == !strict.error.isEmpty())
        fail("a read has both or neither of a value and an error:", strict.error);
    if (strict.value && !lossy.value)
        fail("the lenient read failed where the strict one passed:", lossy.error);
    checkRecord(strict, *dict);
    checkRecord(lossy, *dict);

    GVariant *again = g_variant_ref_sink(NmVariant::fromSettings(*dict));
    const std::optional<NmSettingsDict> back = NmVariant::toSettings(again);
    g_variant_unref(again);
    if (!back || !sameDict(*dict, *back))
        fail("the dictionary changed on its way through GVariant");
    const NetworkManagerSettingReading reread = NetworkManagerSetting::de(*back, Decoding::Strict);
    if (reread.value.has_value() != strict.value.has_value() || reread.error != strict.error)
        fail("the dictionary reads differently after a trip through GVariant:", reread.error);
    return 0;
}
