/*
 * Converts in both directions by walking two nested levels, groups and then keys, with one helper
 * per direction for the single values. Writing picks the D-Bus type from the QVariant's own type,
 * while reading widens integers to 64 bits and turns unsupported types into text. A value read
 * here and written back can therefore change type: a uint32 comes in as qulonglong and goes out as
 * uint64.
 */
#include <glib.h>
// GLib before Qt: GLib's "signals" member names clash with Qt's keyword.
#include "nmvariant.h"

namespace {

// The result is a floating reference that the caller's builder takes over. The exact QVariant type
// matters: int 5 becomes an int32, 5u a uint32.
GVariant *valueToVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.constData(), bytes.size(), 1);
    }
    case QMetaType::Bool:
        return g_variant_new_boolean(value.toBool());
    case QMetaType::Int:
        return g_variant_new_int32(value.toInt());
    case QMetaType::UInt:
        return g_variant_new_uint32(value.toUInt());
    case QMetaType::LongLong:
        return g_variant_new_int64(value.toLongLong());
    case QMetaType::ULongLong:
        return g_variant_new_uint64(value.toULongLong());
    case QMetaType::Double:
        return g_variant_new_double(value.toDouble());
    default:
        // Strings arrive here, as does any type without a case above. GLib copies the text, so the
        // temporary UTF-8 buffer may go at the end of the statement.
        return g_variant_new_string(value.toString().toUtf8().constData());
    }
}

QVariant plainValue(GVariant *value)
{
    const GVariantType *type = g_variant_get_type(value);
    if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)
        || g_variant_type_equal(type, G_VARIANT_TYPE_OBJECT_PATH)
        || g_variant_type_equal(type, G_VARIANT_TYPE_SIGNATURE))
        return QString::fromUtf8(g_variant_get_string(value, nullptr));
    // Tested before the classify switch, where a byte array would count as just another array and
    // end up as printed text.
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        const auto *data
            = static_cast<const char *>(g_variant_get_fixed_array(value, &size, sizeof(guchar)));
        // The data belongs to the variant, so it is copied with its explicit size; zero bytes
        // inside it survive.
        return QByteArray(data, qsizetype(size));
    }
    if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN))
        return bool(g_variant_get_boolean(value));
    switch (g_variant_classify(value)) {
    case G_VARIANT_CLASS_BYTE:
        return qulonglong(g_variant_get_byte(value));
    case G_VARIANT_CLASS_INT16:
        return qlonglong(g_variant_get_int16(value));
    case G_VARIANT_CLASS_UINT16:
        return qulonglong(g_variant_get_uint16(value));
    case G_VARIANT_CLASS_INT32:
        return qlonglong(g_variant_get_int32(value));
    case G_VARIANT_CLASS_UINT32:
        return qulonglong(g_variant_get_uint32(value));
    case G_VARIANT_CLASS_INT64:
        return qlonglong(g_variant_get_int64(value));
    case G_VARIANT_CLASS_UINT64:
        return qulonglong(g_variant_get_uint64(value));
    case G_VARIANT_CLASS_DOUBLE:
        return g_variant_get_double(value);
    default:
        break;
    }
    // Anything else (lists, dictionaries, handles) is kept as its text.
    gchar *text = g_variant_print(value, FALSE);
    const QString result = QString::fromUtf8(text);
    // g_variant_print gives its caller the buffer; the QString already holds a copy.
    g_free(text);
    return result;
}

} // namespace

GVariant *NmVariant::fromSettings(const NmSettingsDict &dict)
{
    GVariantBuilder groups;
    g_variant_builder_init(&groups, G_VARIANT_TYPE("a{sa{sv}}"));
    for (const auto &[name, group] : dict) {
        GVariantBuilder keys;
        g_variant_builder_init(&keys, G_VARIANT_TYPE("a{sv}"));
        for (const auto &[key, value] : group)
            g_variant_builder_add(&keys, "{sv}", key.toUtf8().constData(), valueToVariant(value));
        // Passing the inner builder for "a{sv}" ends it and frees its resources, so it needs no
        // end or clear call. A group without keys still yields a valid empty a{sv}, since the type
        // was given at init.
        g_variant_builder_add(&groups, "{sa{sv}}", name.toUtf8().constData(), &keys);
    }
    return g_variant_builder_end(&groups);
}

std::optional<NmSettingsDict> NmVariant::toSettings(GVariant *value)
{
    // The iterator formats below require exactly this type, so anything else is turned away before
    // they run.
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("a{sa{sv}}")))
        return std::nullopt;
    NmSettingsDict dict;
    GVariantIter groups;
    g_variant_iter_init(&groups, value);
    const gchar *name = nullptr;
    GVariantIter *keys = nullptr;
    // The "&s" name is borrowed from the variant, but the key iterator is newly allocated each
    // round. Unlike g_variant_iter_loop, this call frees nothing, hence the explicit unref and
    // free below.
    while (g_variant_iter_next(&groups, "{&sa{sv}}", &name, &keys)) {
        NmSettingsGroup group;
        const gchar *key = nullptr;
        GVariant *item = nullptr;
        while (g_variant_iter_next(keys, "{&sv}", &key, &item)) {
            group.append({ QString::fromUtf8(key), plainValue(item) });
            g_variant_unref(item);
        }
        g_variant_iter_free(keys);
        dict.append({ QString::fromUtf8(name), group });
    }
    return dict;
}
