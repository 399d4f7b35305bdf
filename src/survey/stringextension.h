#pragma once

#include <QString>

namespace StringExtension {

// First character raised to upper case, every later one lowered ("hELLO wORLD" -> "Hello world").
inline QString capitalize(const QString &text)
{
    return text.left(1).toUpper() + text.mid(1).toLower();
}

} // namespace StringExtension
