/*
 * Writes lines to standard output, then emits them from one shared object. Repeats are filtered by
 * comparing with the subject's last text, until resolved() forgets it.
 */
#include "diagnostics.h"

#include <QJSEngine>

#include <cstdio>

Diagnostics *Diagnostics::instance()
{
    static Diagnostics *diagnostics = new Diagnostics;
    return diagnostics;
}

void Diagnostics::line(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe or file is block-buffered, so an unflushed line could be lost in a crash.
    std::fflush(stdout);
    emit instance()->printed(text);
}

void Diagnostics::lineOnce(const QString &subject, const QString &text)
{
    QHash<QString, QString> &last = instance()->m_lastOfSubject;
    const auto it = last.constFind(subject);
    if (it != last.constEnd() && *it == text)
        return;
    last.insert(subject, text);
    line(text);
}

void Diagnostics::resolved(const QString &subject)
{
    instance()->m_lastOfSubject.remove(subject);
}

Diagnostics *Diagnostics::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
