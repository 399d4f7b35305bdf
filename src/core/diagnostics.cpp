/*
 * Turns text that may hold anything into single printable lines on standard output. lineOnce() and
 * lineCounted() decide whether a report is due and pass it to line(), which escapes, writes and
 * announces it. What they remember per subject lives in the one shared instance, and the counting
 * windows close from timers, so they need a running event loop.
 */
#include "diagnostics.h"

#include <QJSEngine>
#include <QTimer>

#include <cstdio>

namespace {

bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void appendEscape(QString &out, char32_t c)
{
    switch (c) {
    case u'\n':
        out += QLatin1String("\\n");
        return;
    case u'\r':
        out += QLatin1String("\\r");
        return;
    case u'\t':
        out += QLatin1String("\\t");
        return;
    default:
        // Four digits are enough below: callers pass at most an unpaired surrogate, 0xDFFF.
        if (c <= 0xFF)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
}

} // namespace

Diagnostics *Diagnostics::instance()
{
    static Diagnostics *diagnostics = new Diagnostics;
    return diagnostics;
}

QString Diagnostics::oneLine(const QString &text)
{
    // Most lines hold nothing to escape: they are printed as they are.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (needsEscape(c) || QChar::isSurrogate(c))
            break;
    }
    if (i == text.size())
        return text;
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A valid pair is copied whole; the ++i steps over its low half, which would otherwise
            // be escaped as unpaired.
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(c) || needsEscape(c)) {
            appendEscape(out, c);
        } else {
            out += text.at(i);
        }
    }
    return out;
}

QString Diagnostics::fromOutsideBytes(const QByteArray &bytes)
{
    QString out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        // The length of a well-formed UTF-8 sequence starting here (RFC 3629: no overlong forms,
        // no surrogates, nothing above U+10FFFF), 0 when it is not one.
        int len = 0;
        char32_t c = 0;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
        }
        // The length is checked first, so a sequence cut off at the end never reads past the
        // bytes.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const uchar t = p[i + k];
            ok = (t & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro
            // sign.
            c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms show only in the decoded value: E0 80 80 gives 0. Two-byte ones are
        // already excluded by starting at C2.
        if (ok && len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        if (ok && len == 4 && (c < 0x10000 || c > 0x10FFFF))
            ok = false;
        if (!ok) {
            // Only this byte is given up and the next is tried as a start of its own: E2 41
            // becomes \xe2 followed by A.
            out += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        if (needsEscape(c))
            appendEscape(out, c);
        else
            out += QString::fromUcs4(&c, 1);
        i += len;
    }
    return out;
}

void Diagnostics::line(const QString &text)
{
    const QString safe = oneLine(text);
    const QByteArray bytes = safe.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    emit instance()->printed(safe);
}

void Diagnostics::lineOnce(const QString &subject, const QString &text)
{
    QHash<QString, QString> &last = instance()->m_lastOfSubject;
    const auto it = last.constFind(subject);
    if (it != last.constEnd() && *it == text)
        return;
    // Stored before printing, so a printed() listener that reports the same text again stops at
    // the check above.
    last.insert(subject, text);
    line(text);
}

void Diagnostics::resolved(const QString &subject)
{
    instance()->m_lastOfSubject.remove(subject);
}

void Diagnostics::lineCounted(const QString &subject, const QString &text)
{
    Diagnostics *self = instance();
    const auto it = self->m_repeats.find(subject);
    if (it != self->m_repeats.end()) {
        it->latest = text;
        ++it->more;
        return;
    }
    self->m_repeats.insert(subject, { text, 0 });
    line(text);
    QTimer::singleShot(s_repeatWindowMs, self, [self, subject] { self->endOfWindow(subject); });
}

// Five reports in one window print the first at once and the fifth at the end with "4 more". That
// summary opens another window; if it stays quiet, the entry is dropped and no timer is left.
void Diagnostics::endOfWindow(const QString &subject)
{
    const auto it = m_repeats.find(subject);
    if (it == m_repeats.end())
        return;
    if (it->more == 0) {
        // Quiet for a whole window: the next one is news again.
        m_repeats.erase(it);
        return;
    }
    // Joined, not arg()-ed: the text may hold a "%1" of its own.
    line(it->latest + QStringLiteral(" (… %1 more since the last report)").arg(it->more));
    it->more = 0;
    QTimer::singleShot(s_repeatWindowMs, this, [this, subject] { endOfWindow(subject); });
}

Diagnostics *Diagnostics::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise own the object and delete it with itself, while the static
    // functions still use it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
