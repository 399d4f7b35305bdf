#pragma once

#include "diagnostics.h"

#include <QStringList>
#include <functional>

// The diagnostic lines the shell prints while `action` runs.
inline QStringList printedDuring(const std::function<void()> &action)
{
    QStringList lines;
    const auto connection = QObject::connect(Diagnostics::instance(), &Diagnostics::printed,
        [&](const QString &line) { lines << line; });
    action();
    QObject::disconnect(connection);
    return lines;
}
