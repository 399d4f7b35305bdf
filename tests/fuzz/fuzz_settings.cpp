// Fuzzes the device settings reader: any file content parses without a crash; no problem is
// lost (a line that is neither section, comment nor key=value is reported, and a value that reads
// as other than it is written, quotes aside, has a problem); and a value written back in double
// quotes with its escapes reads as the same value with no problem.
#include "settingsfile.h"

#include <QHash>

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

// What the file says, line by line, without the reader: the lines that are neither a section,
// a comment nor key=value, and the raw text after '=' of each key's last line.
struct Lines
{
    int broken = 0;
    QHash<QString, QString> lastRaw;
};

Lines lines(const QByteArray &input)
{
    Lines out;
    QString section;
    for (const QString &line : QString::fromUtf8(input).split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        if (t.startsWith(u'[')) {
            if (t.contains(u']'))
                section = t.mid(1, t.indexOf(u']') - 1).trimmed();
            else
                ++out.broken;
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        if (eq <= 0) {
            ++out.broken;
            continue;
        }
        const QString name = t.left(eq).trimmed();
        const QString key = section.isEmpty() || section == QLatin1String("General")
            ? name
            : section + u'/' + name;
        out.lastRaw.insert(key, t.mid(eq + 1));
    }
    return out;
}

// The value an unquoted raw text stands for when nothing in it is changed by the format: the
// text itself, less a trailing empty comment or an inline comment set off by a space after a
// value ("abc ; note"). A comment that leaves no value is a change to be told.
QString plainValue(const QString &raw)
{
    QString value = raw.trimmed();
    const qsizetype semicolon = value.indexOf(u';');
    if (semicolon < 0)
        return value;
    const QString before = value.left(semicolon).trimmed();
    if (value.mid(semicolon + 1).trimmed().isEmpty()
        || (semicolon > 0 && value.at(semicolon - 1).isSpace() && !before.isEmpty()))
        return before;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const SettingsFile file = SettingsFile::parse(input);
    const Lines written = lines(input);
    if (file.lineProblems().size() != written.broken)
        fail("a line that is neither section, comment nor key=value went unreported", input);
    if (file.keys().size() != written.lastRaw.size())
        fail("the keys read differ from the keys written", input);
    for (auto it = written.lastRaw.cbegin(); it != written.lastRaw.cend(); ++it) {
        if (it.value().contains(u'"'))
            continue;
        if (file.value(it.key()) != plainValue(it.value()) && file.problemsOf(it.key()).isEmpty())
            fail("a value reads as other than it is written, with no problem told", input);
    }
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
