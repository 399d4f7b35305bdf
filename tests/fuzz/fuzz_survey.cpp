// Fuzzes the survey with its two data files: questions.json and survey_grading.json go through
// the question model, a walk of the controller driven by the rest of the input
// (answers, changes, going back and forth) and the grading. Nothing may crash, and the answers
// must stay aligned with the questions.
#include "deviceconfig.h"
#include "preferencesstore.h"
#include "question.h"
#include "surveycontroller.h"
#include "surveygrading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The input is questions.json, the separator, survey_grading.json, the separator, the walk.
const QByteArray separator = "\n---\n";

QTemporaryDir *workDir = nullptr;
QString assetsDir;
QString prefsPath;

void fail(const char *what)
{
    std::fprintf(stderr, "survey fuzzer: %s\n", what);
    std::abort();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write a work file");
    file.write(content);
}

void checkAligned(const SurveyController *c)
{
    if (c->answers.size() > c->questions.size())
        fail("more answers than questions");
    if (!c->questions.isEmpty() && (c->currentIndex < 0 || c->currentIndex >= c->questions.size()))
        fail("current question outside the survey");
}

class Walk
{
public:
    explicit Walk(const QByteArray &bytes)
        : m_bytes(bytes)
    { }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    quint8 next() { return atEnd() ? 0 : quint8(m_bytes.at(m_at++)); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::freopen("/dev/null", "w", stdout);
    workDir = new QTemporaryDir(QFileInfo::exists(QStringLiteral("/dev/shm"))
            ? QStringLiteral("/dev/shm/tavra-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/tavra-fuzz-XXXXXX"));
    assetsDir = workDir->filePath(QStringLiteral("assets"));
    QDir().mkpath(assetsDir);
    const QString ini = workDir->filePath(QStringLiteral("tavra-shell.conf"));
    writeFile(ini, "[assets]\ndir=" + assetsDir.toUtf8() + "\n");
    qputenv("TAVRA_SHELL_CONFIG", ini.toUtf8());
    DeviceConfig::reload();
    qputenv("XDG_DATA_HOME", workDir->filePath(QStringLiteral("data")).toUtf8());
    prefsPath = PreferencesStore::dataDirectory() + QStringLiteral("/")
        + QLatin1String(PreferencesStore::fileName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray questions = input, grading, walkBytes;
    if (const qsizetype a = input.indexOf(separator); a >= 0) {
        questions = input.left(a);
        grading = input.mid(a + separator.size());
        if (const qsizetype b = grading.indexOf(separator); b >= 0) {
            walkBytes = grading.mid(b + separator.size());
            grading.truncate(b);
        }
    }
    writeFile(assetsDir + QStringLiteral("/questions.json"), questions);
    writeFile(assetsDir + QStringLiteral("/survey_grading.json"), grading);

    Walk walk(walkBytes);
    const bool crucial = walk.next() & 1;
    // A follow-up survey asks about the stored symptoms: store those the file has questions for.
    QJsonArray symptoms;
    const QJsonObject file = QJsonDocument::fromJson(questions).object();
    for (auto it = file.begin(); it != file.end() && symptoms.size() < 4; ++it) {
        if (it.key().endsWith(QStringLiteral("-1")))
            symptoms.append(it.key().chopped(2));
    }
    writeFile(prefsPath,
        QJsonDocument(QJsonObject { { QStringLiteral("crucial_symptoms"), symptoms } })
            .toJson(QJsonDocument::Compact));
    PreferencesStore::instance()->resetForTest();

    SurveyController *c = SurveyController::instance();
    c->resetForTest();
    c->setRandomSource([&walk] { return bool(walk.next() & 1); });
    if (!c->init(crucial))
        return 0;
    checkAligned(c);
    for (int step = 0; step < 64 && !walk.atEnd(); ++step) {
        const quint8 op = walk.next();
        const Question *q = c->currentQuestion();
        const int choices = q ? int(q->choices.size()) : 0;
        switch (op % 5) {
        case 0:
        case 1: // an answer as the response screen gives it (and now and then one out of range)
            if (q && q->isMultipleChoice()) {
                const quint8 bits = walk.next();
                QList<int> selection;
                for (int k = 0; k < 8; ++k) {
                    if (bits & (1 << k))
                        selection << (k < choices ? k : k + (op >> 4));
                }
                c->insertAnswers(selection);
            } else {
                c->insertAnswer(choices > 0 ? int(walk.next() % (choices + 1)) : 0);
            }
            break;
        case 2:
        case 3:
            if (!c->getNextQuestion())
                return 0; // graded
            break;
        case 4:
            if (!c->getPreviousQuestion())
                c->leaveSurvey();
            break;
        }
        checkAligned(c);
    }
    c->gradeSurvey();
    return 0;
}
