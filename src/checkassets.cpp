// tavra-check-assets: checks a questions file and a grading file against everything the survey
// relies on, so a device maker can check their own data before it reaches a patient. Without a
// folder it checks the one this device is configured with.
#include "assetcheck.h"
#include "deviceconfig.h"
#include "diagnostics.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks the survey's questions.json and survey_grading.json in <dir>, "
                       "prints every problem and exits non-zero when there is any."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("dir"),
        QStringLiteral("Assets folder (default: the device's configured one)."),
        QStringLiteral("[dir]"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() > 1)
        parser.showHelp(2);
    const QString dir = args.isEmpty() ? DeviceConfig::instance().assetsDir : args.constFirst();

    const AssetCheck::Report report = AssetCheck::check(dir);
    for (const QString &problem : report.problems)
        Diagnostics::line(problem);
    if (!report.problems.isEmpty()) {
        Diagnostics::line(QStringLiteral("%1: %2 problem(s)").arg(dir).arg(report.problems.size()));
        return 1;
    }
    Diagnostics::line(QStringLiteral("%1: %2 questions, %3 label sequences graded, no problems")
                          .arg(dir)
                          .arg(report.questions)
                          .arg(report.sequences));
    return 0;
}
