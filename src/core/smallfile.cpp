/*
 * Reads a whole regular file into memory under a size limit, or returns nullopt with a reason. The
 * file is opened first and then examined through its descriptor, so the checks and the reads
 * concern the same file even if the path is replaced meanwhile.
 */
#include "smallfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> readSmallFile(const QString &path, qint64 maxBytes, QString *problem)
{
    auto fail = [problem](const QString &why) -> std::optional<QByteArray> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(errno == ENOENT ? QStringLiteral("not found")
                                    : QStringLiteral("cannot be opened: ")
                    + QString::fromLocal8Bit(std::strerror(errno)));
    // Zeroed because S_ISDIR below also looks at st_mode when fstat has failed; that case then
    // reports "is not a regular file".
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? QStringLiteral("is a directory")
                                        : QStringLiteral("is not a regular file"));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("is larger than %1 bytes").arg(maxBytes));
    }
    // One byte more than allowed, so that growth shows: with a limit of 10 the buffer holds 11,
    // and a total of 11 means too large. The full buffer is allocated whatever the file's size.
    QByteArray bytes(qsizetype(maxBytes + 1), Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since close() may change errno.
            const int err = errno;
            ::close(fd);
            return fail(
                QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(err)));
        }
        // End of file. A short read is not the end, which is why the loop goes on until 0 or a
        // full buffer.
        if (n == 0)
            break;
        total += n;
    }
    ::close(fd);
    // It grew while being read.
    if (total > maxBytes)
        return fail(QStringLiteral("is larger than %1 bytes").arg(maxBytes));
    bytes.truncate(total);
    return bytes;
}
