#pragma once

#include "diagnostics.h"

#include <QHash>
#include <QString>

// The Wi-Fi page's diagnostic lines: a failure that repeats on every poll is printed once, until
// it changes.
class WifiLog
{
public:
    void once(const QString &what, const QString &error)
    {
        if (m_last.value(what) == error)
            return;
        m_last.insert(what, error);
        Diagnostics::line(QStringLiteral("wifi: %1: %2").arg(what, error));
    }

private:
    QHash<QString, QString> m_last;
};
