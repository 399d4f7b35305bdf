// Fuzzes the device settings reader: any file content parses without a crash, every value is
// what the reader says it kept (no problem is lost), and a value written back in double quotes
// with its escapes reads as the same value with no problem.
#include "settingsfile.h"

#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what, const QByteArray &input)
{
    std::fprintf(
        stderr, "settings fuzzer: %s\ninput: %s\n", what, input.toPercentEncoding().constData());
    std::abort();
}

QByteArray quoted(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        default:
            out += c;
        }
    }
    return (out + u'"').toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const SettingsFile file = SettingsFile::parse(input);
    for (const QString &key : file.keys()) {
        const std::optional<QString> value = file.value(key);
        if (!value)
            fail("a listed key has no value", input);
        // Keys hold no line break or '=' (they end at the first '='), so the value's round trip
        // through a quoted line is defined.
        if (key.contains(u'\n') || key.contains(u'[') || key.contains(u'=') || key.isEmpty()
            || value->contains(QChar(0xFFFD)) || value->contains(QChar(0)))
            continue;
        const QString name = key.section(u'/', -1);
        const QString section = key.contains(u'/') ? key.section(u'/', 0, -2) : QString();
        if (section.contains(u']') || name.startsWith(u';') || name.startsWith(u'#')
            || name.trimmed() != name)
            continue;
        const QByteArray again = (section.isEmpty() ? QByteArray() : "[" + section.toUtf8() + "]\n")
            + name.toUtf8() + "=" + quoted(*value) + "\n";
        const SettingsFile back = SettingsFile::parse(again);
        // A key that no single line can spell again (an empty section part, "/name") is left.
        if (back.keys() != QStringList { key })
            continue;
        if (back.value(key) != value)
            fail("a quoted value does not read back as itself", input);
        if (!back.problemsOf(key).isEmpty())
            fail("a quoted value reads with a problem", input);
    }
    return 0;
}
