#pragma once

#include <QString>

// Diagnostic lines that carry the patient's data (survey scores, symptom names, due dates and
// the protocol's end, the addresses of the patient's own devices). They are printed like every
// other line, but when standard output is the journal they go to it as entries of their own, under
// the identifier `tavra-shell-health`, so that a support archive can leave them out by that field
// alone, without reading (and without having to recognise) their text.
namespace HealthDiagnostics {

inline constexpr char identifier[] = "tavra-shell-health";

void line(const QString &text);

// True when standard output is a stream to the journal (JOURNAL_STREAM names its device and
// inode), so the lines go to the journal directly.
bool stdoutIsJournal();

} // namespace HealthDiagnostics
