#include "healthdiagnostics.h"

#include "diagnostics.h"

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cstdio>
#include <cstdlib>

namespace HealthDiagnostics {

bool stdoutIsJournal()
{
    const char *stream = std::getenv("JOURNAL_STREAM");
    if (!stream)
        return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
        return false;
    struct stat st = {};
    if (::fstat(STDOUT_FILENO, &st) != 0)
        return false;
    return static_cast<unsigned long long>(st.st_dev) == device
        && static_cast<unsigned long long>(st.st_ino) == inode;
}

void line(const QString &text)
{
    static const bool toJournal = stdoutIsJournal();
    if (!toJournal) {
        Diagnostics::line(text);
        return;
    }
    // Lines printed before stay ahead of this one in the journal.
    std::fflush(stdout);
    const QByteArray bytes = text.toUtf8();
    // A field holds any bytes, line feeds included: one call is one entry, whatever the text.
    if (sd_journal_send("MESSAGE=%s", bytes.constData(), "PRIORITY=6", "SYSLOG_IDENTIFIER=%s",
            identifier, nullptr)
        < 0) {
        Diagnostics::line(text);
        return;
    }
    emit Diagnostics::instance()->printed(text);
}

} // namespace HealthDiagnostics
