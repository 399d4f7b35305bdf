#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a small settings or key file without ever blocking: only a regular file is read (a FIFO,
// a device or a directory is refused without waiting on it) and only up to `maxBytes`. The
// problem, in plain words without the contents, goes to `problem`.
std::optional<QByteArray> readSmallFile(const QString &path, qint64 maxBytes, QString *problem);
