#include "settingsfile.h"

namespace {

// Reads one raw value (the text after '=') as QSettings would, noting what it changed. Advice
// fits the line: a value already in quotes is not told to be quoted.
SettingsFile::Entry readValue(const QString &raw)
{
    SettingsFile::Entry entry;
    QString out;
    bool quoted = false;
    bool anyQuote = false;
    bool comment = false;
    bool cutToNothing = false;
    bool comma = false;
    bool unquotedEscape = false;
    bool badEscape = false;
    bool hash = false;
    // The end of the last text that counts: spaces after a closing quote (before a comment) are
    // not part of a quoted value.
    qsizetype kept = 0;
    const QString text = raw.trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            quoted = !quoted;
            anyQuote = true;
            kept = out.size();
            continue;
        }
        if (c == u'\\') {
            unquotedEscape = unquotedEscape || !quoted;
            if (i + 1 >= text.size()) {
                badEscape = true;
                break;
            }
            const QChar e = text.at(++i);
            switch (e.unicode()) {
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'\\':
            case u'"':
                out += e;
                break;
            default:
                badEscape = true;
                out += e;
                break;
            }
            kept = out.size();
            continue;
        }
        if (!quoted && c == u';') {
            // "value ; note" is an ordinary comment. A semicolon that touches the value
            // ("864;209") was more likely meant as part of it.
            // A comment that leaves nothing ("dir=;/opt/assets", "machineId= ; sec-01") empties
            // the setting: the key then reads as empty, which is never what the line meant.
            const bool touches = i > 0 && !text.at(i - 1).isSpace() && text.at(i - 1) != u'"';
            const bool nothingBefore = !anyQuote && QStringView(out).trimmed().isEmpty();
            cutToNothing = nothingBefore && !text.mid(i + 1).trimmed().isEmpty();
            comment = touches && !cutToNothing && !text.mid(i + 1).trimmed().isEmpty();
            break;
        }
        if (!quoted && c == u',') {
            // A list: its first element is what a single value reads as.
            comma = true;
            break;
        }
        // The format has no inline '#' comments: "value # note" keeps the note in the value.
        if (!quoted && c == u'#' && i > 0 && text.at(i - 1).isSpace())
            hash = true;
        out += c;
        if (quoted || !c.isSpace())
            kept = out.size();
    }
    entry.value = anyQuote ? out.left(kept) : out.trimmed();
    const QString fix = anyQuote
        ? QStringLiteral("put the whole value inside one pair of double quotes")
        : QStringLiteral("write the value in double quotes");
    if (comma)
        entry.problems << QStringLiteral("a comma outside quotes makes the value a list; ") + fix;
    if (comment)
        entry.problems << QStringLiteral("a semicolon outside quotes starts a comment and the "
                                         "rest of the line is dropped; ")
                + fix;
    if (cutToNothing)
        entry.problems << QStringLiteral("a semicolon outside quotes starts a comment, which "
                                         "leaves the value empty; ")
                + fix;
    if (unquotedEscape)
        entry.problems << QStringLiteral("a backslash outside quotes is read as an escape; ") + fix;
    if (hash)
        entry.problems << QStringLiteral(
            "a # after the value is kept as part of the value (a comment after a value starts "
            "with ;)");
    if (badEscape)
        entry.problems << QStringLiteral("unknown backslash escape (known: \\n \\t \\r \\\\ \\\")");
    if (quoted)
        entry.problems << QStringLiteral("a double quote is not closed");
    return entry;
}

} // namespace

SettingsFile SettingsFile::parse(const QByteArray &bytes)
{
    SettingsFile file;
    const QString text = QString::fromUtf8(bytes);
    QString section;
    qsizetype lineNo = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        ++lineNo;
        // Trimming also removes the carriage return that a CRLF line still has after the split at
        // the line feed.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            const qsizetype end = trimmed.indexOf(u']');
            if (end < 0) {
                // The section set before stays in effect, so keys after this line are filed under
                // it.
                file.m_lineProblems
                    << QStringLiteral("line %1: section name not closed with ]").arg(lineNo);
                continue;
            }
            section = trimmed.mid(1, end - 1).trimmed().toString();
            continue;
        }
        const qsizetype eq = trimmed.indexOf(u'=');
        // Zero means that the line starts with '=' and so has no name.
        if (eq <= 0) {
            file.m_lineProblems
                << QStringLiteral("line %1: neither [section] nor key=value").arg(lineNo);
            continue;
        }
        const QString name = trimmed.left(eq).trimmed().toString();
        // Keys before any section and keys under [General] share the form without a prefix: port=1
        // is stored as port there, but as net/port under [net].
        const QString key = section.isEmpty() || section == QLatin1String("General")
            ? name
            : section + u'/' + name;
        Entry entry = readValue(trimmed.mid(eq + 1).toString());
        entry.line = int(lineNo);
        // The new entry replaces the earlier one together with its problems and line, while the
        // key keeps its first place in m_order.
        if (file.m_entries.contains(key)) {
            entry.problems << QStringLiteral("set more than once; the last one counts");
        } else {
            file.m_order << key;
        }
        file.m_entries.insert(key, entry);
    }
    return file;
}

// A key written with nothing after '=' gives an empty string, not nullopt; nullopt means that the
// key is not in the file.
std::optional<QString> SettingsFile::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it->value;
}

// An unknown key yields a default Entry, so its empty list looks the same as that of a key without
// problems.
QStringList SettingsFile::problemsOf(const QString &key) const
{
    return m_entries.value(key).problems;
}

int SettingsFile::lineOf(const QString &key) const
{
    return m_entries.value(key).line;
}
