// Fuzzes the survey with its two data files: questions.json and survey_grading.json go through
// the question model, a walk of the controller driven by the rest of the input (answers, changes,
// going back and forth) and the grading. Nothing may crash; after every step each answered
// question must still hold the answer last given to it (a model of the answers, kept by question
// text); every question after the first ones is the follow-up of a choice selected before it, and
// no selected choice's follow-up is missing; after a grading every stored crucial symptom is a
// symptom the survey asked about (or one stored before a regular survey); and when the maker's
// asset check accepts the data set, a walk that answers every question must end in a successful
// grading.
#include "assetcheck.h"
#include "deviceconfig.h"
#include "preferencesstore.h"
#include "question.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "surveygrading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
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

// A multiple-choice answer is the set of choices picked; their order is the controller's.
Answer normalised(Answer answer)
{
    if (auto *list = std::get_if<QList<int>>(&answer))
        std::sort(list->begin(), list->end());
    return answer;
}

// Answers compared without Qt 6.4's list comparison, which hands memcmp a null pointer for two
// empty lists.
bool sameAnswer(const Answer &a, const Answer &b)
{
    const auto *la = std::get_if<QList<int>>(&a);
    const auto *lb = std::get_if<QList<int>>(&b);
    if (la && lb)
        return la->size() == lb->size() && std::equal(la->cbegin(), la->cend(), lb->cbegin());
    return a == b;
}

// The answer the user last gave to each question, by its text (the controller's identity of a
// question). A text that occurs twice in the survey has two answers: it is not checked.
class AnswerModel
{
public:
    void given(const QString &question, const Answer &answer)
    {
        m_answers.insert(question, normalised(answer));
    }

    void check(const SurveyController *c)
    {
        QHash<QString, int> seen;
        for (const Question &q : c->questions) {
            if (++seen[q.question] > 1)
                m_ambiguous.insert(q.question);
        }
        for (qsizetype i = 0; i < c->answers.size(); ++i) {
            const Answer &stored = c->answers.at(i);
            const QString &text = c->questions.at(i).question;
            if (!isAnswered(stored) || m_ambiguous.contains(text))
                continue;
            const auto expected = m_answers.constFind(text);
            if (expected == m_answers.constEnd())
                fail("an answer stands at a question that was never answered");
            if (!sameAnswer(normalised(stored), *expected))
                fail("an answer moved to another question or changed by itself");
        }
    }

private:
    QHash<QString, Answer> m_answers;
    QSet<QString> m_ambiguous;
};

// The choices an answer selects.
QList<int> selected(const Answer &answer)
{
    if (const int *one = std::get_if<int>(&answer))
        return { *one };
    if (const auto *list = std::get_if<QList<int>>(&answer))
        return *list;
    return {};
}

// The texts of the questions the file's entries make, as the controller builds them, by entry
// key; built once per input (the checks ask for them at every step of a walk).
QHash<QString, std::optional<QString>> *followUps = nullptr;

// The text of the question a choice leads to; none when the choice leads nowhere or its entry
// cannot be built.
std::optional<QString> followUpText(const SurveyController *c, const Choices &choice)
{
    if (!choice.next || !c->symptomsJSON || !c->symptomsJSON->contains(*choice.next))
        return std::nullopt;
    const auto known = followUps->constFind(*choice.next);
    if (known != followUps->constEnd())
        return *known;
    std::optional<QString> text;
    const std::optional<Question> q
        = Question::fromJson(c->symptomsJSON->value(*choice.next), c->crucial);
    if (q && !q->choices.isEmpty())
        text = q->question;
    followUps->insert(*choice.next, text);
    return text;
}

// The survey's chain: the questions it started with (the opening one, or one per stored symptom,
// between which follow-ups are inserted later); every other question is the follow-up of a
// choice selected at an earlier question, and each selected choice that leads somewhere has its
// follow-up after it. A text that stands twice in the survey has no single place: not checked.
class ChainCheck
{
public:
    explicit ChainCheck(const SurveyController *c)
    {
        for (const Question &q : c->questions)
            m_started.insert(q.question);
    }

    void check(const SurveyController *c) const
    {
        QHash<QString, int> seen;
        for (const Question &q : c->questions)
            ++seen[q.question];
        const auto answeredAt
            = [c](qsizetype j) { return j < c->answers.size() && isAnswered(c->answers.at(j)); };
        for (qsizetype i = 0; i < c->questions.size(); ++i) {
            const QString &text = c->questions.at(i).question;
            if (seen.value(text) > 1 || m_started.contains(text))
                continue;
            bool led = false;
            for (qsizetype j = 0; j < i && !led; ++j) {
                if (!answeredAt(j))
                    continue;
                const Question &earlier = c->questions.at(j);
                for (int k : selected(c->answers.at(j))) {
                    if (k >= 0 && k < earlier.choices.size()
                        && followUpText(c, earlier.choices.at(k)) == text)
                        led = true;
                }
            }
            if (!led)
                fail("a question stands in the survey that no earlier selected choice leads to");
        }
        for (qsizetype j = 0; j < c->questions.size(); ++j) {
            if (!answeredAt(j))
                continue;
            const Question &q = c->questions.at(j);
            for (int k : selected(c->answers.at(j))) {
                if (k < 0 || k >= q.choices.size())
                    continue;
                const std::optional<QString> text = followUpText(c, q.choices.at(k));
                if (!text || seen.value(*text) > 1)
                    continue;
                bool present = false;
                for (qsizetype i = j + 1; i < c->questions.size() && !present; ++i)
                    present = c->questions.at(i).question == *text;
                if (!present)
                    fail("a selected choice's follow-up is missing from the survey");
            }
        }
    }

private:
    QSet<QString> m_started;
};

// After a grading that succeeded, the stored crucial symptoms are symptoms of the survey's
// questions; a regular survey keeps those stored before it.
void checkCrucialSymptoms(const SurveyController *c, const QStringList &before)
{
    QSet<QString> asked;
    for (const Question &q : c->questions)
        asked.insert(q.getSymptom());
    asked.remove(QString());
    for (const QString &name :
        PreferencesStore::instance()->stringList(Schedule::crucialSymptoms)) {
        if (!asked.contains(name) && (c->crucial || !before.contains(name)))
            fail("a stored crucial symptom is no symptom of the survey");
    }
}

// Grades, and checks what a successful grading stored.
bool grade(SurveyController *c)
{
    const QStringList before = PreferencesStore::instance()->stringList(Schedule::crucialSymptoms);
    const bool graded = c->gradeSurvey();
    if (graded)
        checkCrucialSymptoms(c, before);
    return graded;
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

// Walks the survey as the input says: answers (now and then one out of range), forward, back.
void fuzzWalk(SurveyController *c, Walk &walk)
{
    AnswerModel model;
    const ChainCheck chain(c);
    checkAligned(c);
    for (int step = 0; step < 64 && !walk.atEnd(); ++step) {
        const quint8 op = walk.next();
        const Question *q = c->currentQuestion();
        const int choices = q ? int(q->choices.size()) : 0;
        switch (op % 5) {
        case 0:
        case 1:
            if (q && q->isMultipleChoice()) {
                const quint8 bits = walk.next();
                QList<int> selection;
                for (int k = 0; k < 8; ++k) {
                    if (bits & (1 << k))
                        selection << (k < choices ? k : k + (op >> 4));
                }
                const QString text = q->question;
                if (c->insertAnswers(selection))
                    model.given(text, selection);
            } else {
                const int a = choices > 0 ? int(walk.next() % (choices + 1)) : 0;
                const QString text = q ? q->question : QString();
                const bool first = c->currentIndex == 0 && !c->getCurrentAnswers();
                if (c->insertAnswer(a)) {
                    // Some opening answers end the survey at once: nothing more to walk.
                    if (first && !c->getCurrentAnswers())
                        return;
                    model.given(text, a);
                }
            }
            break;
        case 2:
        case 3:
            if (c->currentIndex + 1 >= c->questions.size()) {
                grade(c);
                return;
            }
            c->getNextQuestion();
            break;
        case 4:
            if (!c->getPreviousQuestion())
                c->leaveSurvey();
            break;
        }
        checkAligned(c);
        model.check(c);
        chain.check(c);
    }
    grade(c);
}

// The maker's check walks every way through the survey; keep its work within a fuzzing run's
// per-input budget. A multiple-choice question's follow-ups come in every order of every pick
// up to its second limit: their number multiplies the ways.
bool fewWaysThrough(const QJsonObject &file)
{
    // The maker's check walks every way through the survey: on a data set the size of the
    // shipped one that takes seconds, which would leave exploration a few inputs a second. The
    // shipped set's check is a test of its own; here the complete walk is for small sets.
    if (file.size() > 16)
        return false;
    for (const QJsonValue &entry : file) {
        const QJsonObject object = entry.toObject();
        qint64 followUps = 0;
        for (const QJsonValue &option : object.value(QStringLiteral("options")).toArray())
            followUps += option.toObject().contains(QStringLiteral("next"));
        const QJsonArray limits = object.value(QStringLiteral("limits")).toArray();
        const double most = limits.size() > 1 ? limits.at(1).toDouble() : double(followUps);
        qint64 orders = 1, picks = 1;
        for (qint64 k = 0; k < followUps && k < most; ++k) {
            orders *= followUps - k;
            picks += orders;
            if (picks > 200)
                return false;
        }
    }
    return true;
}

// A walk that answers every question as the screens allow, on a data set the maker's check
// accepts: every answer must be taken and the grading must succeed.
void completeWalk(SurveyController *c, bool crucial, Walk &walk)
{
    c->setRandomSource([] { return false; }); // no early end: the walk is to reach the grading
    if (!c->init(crucial))
        fail("a checked data set does not start");
    const ChainCheck chain(c);
    if (c->questions.isEmpty()) {
        if (!grade(c))
            fail("a checked data set does not grade an empty follow-up survey");
        return;
    }
    for (int step = 0; step < 4000; ++step) {
        const Question *q = c->currentQuestion();
        const int choices = int(q->choices.size());
        if (choices == 0)
            fail("a checked data set asks a question without options");
        bool taken;
        if (q->isMultipleChoice()) {
            // One exclusive choice alone, or distinct plain choices up to the second limit.
            QList<int> selection;
            const int first = walk.next() % choices;
            if (q->choices.at(first).isExclusive()) {
                selection << first;
            } else {
                for (int k = 0; k < choices && selection.size() < q->secondLimit(); ++k) {
                    const int pick = (first + k) % choices;
                    if (!q->choices.at(pick).isExclusive() && (k == 0 || (walk.next() & 1)))
                        selection << pick;
                }
            }
            taken = c->insertAnswers(selection);
        } else {
            taken = c->insertAnswer(walk.next() % choices);
        }
        if (!taken)
            fail("a checked data set refused an answer the screens allow");
        checkAligned(c);
        chain.check(c);
        if (c->currentIndex + 1 == c->questions.size()) {
            if (!grade(c))
                fail("a checked data set failed to grade a complete survey");
            return;
        }
        c->getNextQuestion();
    }
    fail("a checked data set's survey never ends");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::freopen("/dev/null", "w", stdout);
    followUps = new QHash<QString, std::optional<QString>>;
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
    const QByteArray prefs = QJsonDocument(
        QJsonObject { { QStringLiteral("crucial_symptoms"),
            symptoms } }).toJson(QJsonDocument::Compact);
    writeFile(prefsPath, prefs);
    PreferencesStore::instance()->resetForTest();

    followUps->clear();
    SurveyController *c = SurveyController::instance();
    c->resetForTest();
    c->setRandomSource([&walk] { return bool(walk.next() & 1); });
    if (c->init(crucial))
        fuzzWalk(c, walk);
    c->resetForTest();

    // The same start again (the walk's grading may have changed the stored symptoms).
    writeFile(prefsPath, prefs);
    PreferencesStore::instance()->resetForTest();
    followUps->clear();
    if (fewWaysThrough(file) && AssetCheck::check(assetsDir).problems.isEmpty())
        completeWalk(c, crucial, walk);
    c->resetForTest();
    return 0;
}
