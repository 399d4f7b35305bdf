/*
 * Collects every problem found in a questions file and a grading file as text lines instead of
 * stopping at the first. Each question entry is first checked alone, in its regular and its
 * follow-up form, and against the entries before it. Then the links between entries are searched
 * for loops, and a Walker plays through the surveys from each possible starting entry to gather
 * the label sequences a symptom can end up with. Those sequences are finally put to the grading
 * table, so that an answer combination without a score shows up here.
 */
#include "assetcheck.h"

#include "question.h"
#include "surveyassets.h"
#include "surveygrading.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <functional>

namespace {

// Every way through a survey is walked; a set this large is beyond what a person could answer.
constexpr int stateLimit = 200000;
// Counted in questions asked along one way, which also bounds how deep step() recurses.
constexpr int lengthLimit = 400;
// Starts with a control character to keep it apart from ordinary choice labels.
const QString longMarker = QStringLiteral("\x01long");

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Where a label sequence was first met, used to word the grading problem.
struct Sequence
{
    QString symptom;
    QString root;
};

// Walks every survey that can start at one entry: single-choice follow-ups come right after
// their question, follow-ups of a multiple-choice answer at the end, in the order the choices
// were picked. Collects the labels each symptom ends up with.
class Walker
{
public:
    Walker(const QHash<QString, Question> &entries, QMap<QStringList, Sequence> &sequences)
        : m_entries(entries)
        , m_sequences(sequences)
    { }

    // Starts afresh for each root, while the sequences found add up over all roots. False means
    // the state limit was hit; the sequences gathered until then are kept.
    bool walk(const QString &root)
    {
        m_root = root;
        m_visited.clear();
        m_tooMany = false;
        step({ root }, {}, 0);
        return !m_tooMany;
    }

private:
    using Labels = QMap<QString, QStringList>;

    // Called when no question is left. The first symptom and root to produce a sequence are kept,
    // so equal sequences are graded once. The marker for long lists is not recorded, as there are
    // no real labels to look up.
    void finish(const Labels &labels)
    {
        for (auto it = labels.begin(); it != labels.end(); ++it) {
            if (it.value() != QStringList { longMarker } && !m_sequences.contains(it.value()))
                m_sequences.insert(it.value(), { it.key(), m_root });
        }
    }

    // Control characters separate the parts, so that different states do not run together: queue
    // B, C with the label "yes" for "pain" becomes B 1F C 1E pain 1D yes 1E.
    static QString stateKey(const QStringList &queue, const Labels &labels)
    {
        QString key = queue.join(QChar(0x1f)) + QChar(0x1e);
        for (auto it = labels.begin(); it != labels.end(); ++it)
            key += it.key() + QChar(0x1d) + it.value().join(QChar(0x1f)) + QChar(0x1e);
        return key;
    }

    // Ordered picks of distinct follow-up keys of a multiple-choice question.
    static QSet<QStringList> appendedKeys(const Question &q)
    {
        QSet<QStringList> result;
        QStringList nextKeys;
        bool plainChoice = false;
        for (const Choices &c : q.choices) {
            // An exclusive choice is picked alone, so it contributes its own follow-up, or none,
            // and is never combined with others.
            if (c.isExclusive())
                result.insert(c.next ? QStringList { *c.next } : QStringList());
            else if (c.next)
                nextKeys.append(*c.next);
            else
                plainChoice = true;
        }
        // No more picks than the question allows, and no more than there are follow-ups.
        const int most = std::min<qsizetype>(q.secondLimit(), nextKeys.size());
        std::function<void(QStringList, QList<bool>)> pick
            = [&](QStringList picked, QList<bool> used) {
                  // No follow-up at all is possible only if some choice without one can be picked.
                  // With follow-ups A and B, a limit of 2 and such a choice, the results are:
                  // nothing, A, B, A B and B A.
                  if (!picked.isEmpty() || plainChoice)
                      result.insert(picked);
                  if (picked.size() >= most)
                      return;
                  for (qsizetype i = 0; i < nextKeys.size(); ++i) {
                      if (used.at(i))
                          continue;
                      used[i] = true;
                      pick(picked + QStringList { nextKeys.at(i) }, used);
                      used[i] = false;
                  }
              };
        pick({}, QList<bool>(nextKeys.size(), false));
        return result;
    }

    // Asks the first entry of the queue and recurses once per possible outcome. Queue and labels
    // are passed by value so that one branch cannot disturb the next.
    void step(QStringList queue, Labels labels, int asked)
    {
        // Once the limit is hit, this ends all the calls still open.
        if (m_tooMany)
            return;
        if (queue.isEmpty()) {
            finish(labels);
            return;
        }
        if (asked > lengthLimit)
            return; // a loop, reported on its own
        // What follows depends on the queue and the labels alone, so a state met before can add no
        // new sequence. Without this, branches that meet again would be walked in full each time.
        const QString key = stateKey(queue, labels);
        if (m_visited.contains(key))
            return;
        if (m_visited.size() >= stateLimit) {
            m_tooMany = true;
            return;
        }
        m_visited.insert(key);

        const QString entry = queue.takeFirst();
        const auto found = m_entries.constFind(entry);
        if (found == m_entries.constEnd())
            return; // a missing entry, reported on its own
        const Question &q = found.value();
        const QString symptom = q.getSymptom();
        if (q.isMultipleChoice()) {
            // Multiple-choice answers add no labels; they only lengthen the queue at its end. With
            // Y still waiting, a follow-up Z is asked after Y here, but before Y for a
            // single-choice question below.
            for (const QStringList &keys : appendedKeys(q))
                step(queue + keys, labels, asked + 1);
            return;
        }
        for (const Choices &c : q.choices) {
            Labels next = labels;
            if (!symptom.isEmpty()) {
                // Four or more answers score 0 whatever they are: one marker stands for them all.
                QStringList &list = next[symptom];
                // The marker list has length 1, so without this test later labels would be
                // appended to it and it would look like a short sequence.
                if (list != QStringList { longMarker }) {
                    list.append(c.label);
                    if (list.size() > 3)
                        list = { longMarker };
                }
            }
            QStringList rest = queue;
            if (c.next)
                rest.prepend(*c.next);
            step(rest, next, asked + 1);
        }
    }

    const QHash<QString, Question> &m_entries;
    QMap<QStringList, Sequence> &m_sequences;
    QSet<QString> m_visited;
    QString m_root;
    bool m_tooMany = false;
};

// Depth-first search along the follow-up links. Reaching an entry that is still on the current
// path means a loop: with the path A, B, C and a link from C to B, the message shows B -> C -> B.
// One loop is reported per entry led back to.
QStringList findLoops(const QHash<QString, Question> &entries, const QStringList &order)
{
    QStringList problems;
    QHash<QString, int> state; // 1 on the current path, 2 done
    QStringList path;
    QSet<QString> reported;
    std::function<void(const QString &)> visit = [&](const QString &key) {
        state[key] = 1;
        path.append(key);
        for (const Choices &c : entries.value(key).choices) {
            // A link to a missing entry is reported by check() and cannot be followed.
            if (!c.next || !entries.contains(*c.next))
                continue;
            const int s = state.value(*c.next);
            if (s == 1) {
                const QStringList loop = path.mid(path.indexOf(*c.next)) + QStringList { *c.next };
                if (!reported.contains(*c.next)) {
                    reported.insert(*c.next);
                    problems << QStringLiteral("questions: %1: follow-ups lead round in a loop: %2")
                                    .arg(quoted(*c.next), loop.join(QStringLiteral(" -> ")));
                }
            } else if (s == 0) {
                visit(*c.next);
            }
        }
        path.removeLast();
        // Marked done only after all its links were followed, so another way to this entry is not
        // taken for a loop.
        state[key] = 2;
    };
    for (const QString &key : order) {
        if (state.value(key) == 0)
            visit(key);
    }
    return problems;
}

} // namespace

AssetCheck::Report AssetCheck::check(const QString &dir)
{
    Report report;
    QStringList &problems = report.problems;
    QString error;
    const std::optional<QJsonObject> file
        = SurveyAssets::readObject(QLatin1String(SurveyAssets::questionsFile), &error, dir);
    if (!file)
        problems << QStringLiteral("questions: ") + error;
    const std::optional<QJsonObject> grading
        = SurveyAssets::readObject(QLatin1String(SurveyAssets::gradingFile), &error, dir);
    if (!grading)
        problems << QStringLiteral("grading: ") + error;
    // Without questions there is nothing left to check. A missing grading file does not stop here:
    // the questions are still checked and walked, just not scored.
    if (!file)
        return report;

    if (!file->contains(QLatin1String("Opening")))
        problems << QStringLiteral(
            "questions: \"Opening\": missing; every regular survey starts with it");

    QHash<QString, Question> entries;
    QHash<QString, QString> keyOfText;
    QHash<QString, QString> keyOfFollowUpText;
    QMap<QString, QString> symptoms; // symptom -> first entry naming it
    const QStringList keys = file->keys();
    for (const QString &key : keys) {
        const QString where = QStringLiteral("questions: ") + quoted(key);
        // Built twice because an entry may be asked in a regular or in a follow-up survey, and its
        // text can differ between the two. An entry that fails the regular form is left out of
        // everything below.
        const std::optional<Question> q = Question::fromJson(file->value(key), false, &error);
        if (!q) {
            problems << where + QStringLiteral(": cannot be built: ") + error;
            continue;
        }
        const std::optional<Question> asFollowUp
            = Question::fromJson(file->value(key), true, &error);
        if (!asFollowUp)
            problems << where + QStringLiteral(": cannot be asked in a follow-up survey: ") + error;
        entries.insert(key, *q);

        if (keyOfText.contains(q->question))
            problems << where
                    + QStringLiteral(": same question text as %1: %2")
                          .arg(quoted(keyOfText.value(q->question)), quoted(q->question));
        else
            keyOfText.insert(q->question, key);
        if (asFollowUp) {
            const QString other = keyOfFollowUpText.value(asFollowUp->question);
            // Two entries with equal regular texts were already reported above, so equal follow-up
            // texts are a problem of their own only when the regular texts differ.
            if (!other.isEmpty() && entries.value(other).question != q->question)
                problems << where
                        + QStringLiteral(": same follow-up question text as %1: %2")
                              .arg(quoted(other), quoted(asFollowUp->question));
            else if (other.isEmpty())
                keyOfFollowUpText.insert(asFollowUp->question, key);
        }

        const QString symptom = q->getSymptom();
        if (!symptom.isEmpty() && !symptoms.contains(symptom))
            symptoms.insert(symptom, key);
        if (!symptom.isEmpty() && q->isMultipleChoice())
            problems << where
                    + QStringLiteral(": question of symptom %1 has \"limits\"; a symptom question "
                                     "must be single-choice")
                          .arg(quoted(symptom));
        if (q->limits && q->limits->size() < 2)
            problems << where + QStringLiteral(": \"limits\" needs a first and a second limit");
        if (q->choices.isEmpty())
            problems << where + QStringLiteral(": no options");

        for (qsizetype i = 0; i < q->choices.size(); ++i) {
            const Choices &c = q->choices.at(i);
            // Options are counted from 0 in the messages.
            const QString choiceWhere
                = where + QStringLiteral(" option %1 (%2)").arg(i).arg(quoted(c.label));
            if (c.color && !Choices::parseColor(*c.color))
                problems << choiceWhere + QStringLiteral(": \"color\" is not a number: ")
                        + quoted(*c.color);
            // Looks in the file and not in the built entries: a target that exists but could not
            // be built has its own message.
            if (c.next && !file->contains(*c.next))
                problems << choiceWhere + QStringLiteral(": \"next\" names no entry: ")
                        + quoted(*c.next);
        }
    }
    report.questions = int(entries.size());

    // Entries a survey can start from: "Opening", and for each symptom the entry named after it
    // with "-1" added, so "pain" needs "pain-1".
    QStringList roots;
    if (entries.contains(QLatin1String("Opening")))
        roots << QStringLiteral("Opening");
    for (auto it = symptoms.begin(); it != symptoms.end(); ++it) {
        const QString first = it.key() + QStringLiteral("-1");
        if (!file->contains(first)) {
            problems << QStringLiteral(
                "questions: %1: no entry %2 to start its follow-up survey (named in %3)")
                            .arg(quoted(it.key()), quoted(first), quoted(it.value()));
            continue;
        }
        // Present in the file but not built means it was reported before and cannot be walked.
        if (entries.contains(first)) {
            roots << first;
            const QString own = entries.value(first).getSymptom();
            if (own != it.key())
                problems << QStringLiteral(
                    "questions: %1: first follow-up question of %2 has symptom %3")
                                .arg(quoted(first), quoted(it.key()), quoted(own));
        }
    }
    problems << findLoops(entries, keys);

    // Shared by all walks, so a sequence reachable from several roots is counted and graded once.
    QMap<QStringList, Sequence> sequences;
    Walker walker(entries, sequences);
    for (const QString &root : std::as_const(roots)) {
        if (!walker.walk(root))
            problems << QStringLiteral(
                "questions: %1: too many ways through the survey to check them all")
                            .arg(quoted(root));
    }
    report.sequences = int(sequences.size());
    if (grading) {
        for (auto it = sequences.begin(); it != sequences.end(); ++it) {
            if (!SurveyGrading::score(*grading, it.key(), &error))
                problems << QStringLiteral("grading: %1 (symptom %2, survey from %3)")
                                .arg(error, quoted(it.value().symptom), quoted(it.value().root));
        }
    }
    return report;
}
