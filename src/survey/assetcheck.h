#pragma once

#include <QStringList>

// Checks a questions file and a grading file against everything the survey relies on, so a
// device maker can check their own data before it reaches a patient (`tavra-check-assets DIR`).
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
};
