/*
 * The first call reads the kernel's boot id and caches the result, even an empty one.
 */
#include "bootid.h"

#include "smallfile.h"

QString bootId()
{
    static const QString id = [] {
        QString problem;
        const auto bytes
            = readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id"), 64, &problem);
        return bytes ? QString::fromLatin1(bytes->trimmed()) : QString();
    }();
    return id;
}
