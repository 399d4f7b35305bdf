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
    std::fflush(stdout);
    emit instance()->printed(text);
}

Diagnostics *Diagnostics::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}
