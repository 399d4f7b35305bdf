#pragma once

#include <QCommandLineOption>
#include <QStringList>
#include <optional>

// Checks a questions file and a grading file against everything the survey relies on, so a
// device maker can check their own data before it reaches a patient (`--check-assets DIR`).
class AssetCheck
{
public:
    struct Report
    {
        QStringList problems;
        int questions = 0;
        int sequences = 0;
    };

    static Report check(const QString &dir);

    static QCommandLineOption commandLineOption();
    // When the command line asks for a check: runs it, prints every problem and gives the exit
    // status (0 when the set is sound). nullopt otherwise.
    static std::optional<int> runFromCommandLine(int argc, char **argv);
};
