/*
 * Checks how SurveyGrading::gradeSurvey turns answers into stored crucial symptoms and due times,
 * and when the survey controller offers the watch dialog. Short layout texts become questions and
 * choice indexes, the grading table comes from temporary assets, and the clock is frozen so that
 * due times can be compared exactly. The grading tests seed the preferences store, run the grading
 * while catching its printed lines, then compare return value, printout and store. Store, clock
 * and controller are shared instances, so they have to be seeded or reset before the call under
 * test.
 */
#include "clock.h"
#include "diagnostics.h"
#include "preferencesstore.h"
#include "printedlines.h"
#include "schedule.h"
#include "surveycontroller.h"
#include "surveygrading.h"
#include "surveytestassets.h"
#include "temphome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The number of answers for a symptom picks the level, then their labels are followed in question
// order: mild then bad reads double, mild, bad and scores 2, while bad then mild scores 1. No
// score exists for the label "unknown", and the text under "other" must not disturb the grading.
const QByteArray gradingJson = R"({
 "single": { "none": 0, "mild": 1, "bad": 2, "worse": 3 },
 "double": { "mild": { "bad": 2, "mild": 0 }, "bad": { "mild": 1 } },
 "triple": { "mild": { "mild": { "mild": 1 } } },
 "other": "ignored" })";

// A question of the symptom (empty: none) whose choices are the grading labels.
Question question(const QString &text, const QString &symptom, bool multiple = false)
{
    // The choices stand in the same order as the list in label(), because an answer is stored as
    // the index of its choice. Change both together.
    QJsonObject json { { "question", text }, { "type", "single" },
        { "options",
            QJsonArray { QJsonObject { { "label", "none" } }, QJsonObject { { "label", "mild" } },
                QJsonObject { { "label", "bad" } }, QJsonObject { { "label", "worse" } },
                QJsonObject { { "label", "unknown" } } } } };
    // Without a symptom the whole "meta" member is left out, not written as an empty name.
    if (!symptom.isEmpty())
        json.insert("meta", QJsonObject { { "symptom", symptom } });
    // The limits make the question multiple-choice; "type" stays "single" and has no say in it.
    if (multiple)
        json.insert("limits", QJsonArray { 1, 2 });
    // The optional is dereferenced unchecked, so the JSON built above has to stay valid for
    // Question::fromJson.
    return *Question::fromJson(json);
}

// Gives the choice index of a grading label, such as 2 for "bad". A misspelt label gives -1, which
// is no valid choice.
int label(const QString &name)
{
    return QStringList { "none", "mild", "bad", "worse", "unknown" }.indexOf(name);
}

// "Cough:mild,Swelling:bad" -> questions and answers in that order.
void build(const QString &layout, QList<Question> &questions, QList<Answer> &answers)
{
    // Numbering gives each question its own text (q0, q1, ...). Questions compare equal by text
    // alone, so two questions of the same symptom would otherwise count as one.
    int n = 0;
    // Skipping empty parts makes an empty layout yield no questions at all, which the row
    // "follow-up, no symptom" uses.
    for (const QString &item : layout.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        questions << question(QStringLiteral("q%1").arg(n++), parts.at(0));
        answers << label(parts.at(1));
    }
}

// Due time the given number of calendar days after the frozen start: at(2) is 31 January and at(4)
// is 2 February 2024, both 21:15:42 local time. The milliseconds are zero although the clock is
// frozen at 500 ms, so a stored due time has to be cut to the whole second.
qint64 at(int days)
{
    return QDateTime(QDate(2024, 1, 29).addDays(days), QTime(21, 15, 42)).toMSecsSinceEpoch();
}

} // namespace

class TestSurveyGrading : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    std::unique_ptr<SurveyTestAssets> assets;
    PreferencesStore *store = PreferencesStore::instance();

private slots:
    // Qt Test runs init() and cleanup() around each data row, so a row starts with new assets, the
    // default grading table and a frozen clock. A test may replace the table afterwards, as
    // failures() does.
    void init()
    {
        home = std::make_unique<TempHome>();
        assets = std::make_unique<SurveyTestAssets>();
        assets->grading(gradingJson);
        Clock::instance()->freezeAt(QDateTime(QDate(2024, 1, 29), QTime(21, 15, 42, 500)));
    }
    // Takes things down in the reverse of init()'s order, the assets before the home they were
    // created after. The clock is shared, so it would stay frozen without the reset.
    void cleanup()
    {
        assets.reset();
        home.reset();
        Clock::instance()->reset();
    }

    // Rows for surveys that can be graded. A score of 2 or more makes a symptom crucial. A regular
    // survey adds to the stored list, while a follow-up replaces it with what is crucial now.
    void grading_data()
    {
        QTest::addColumn<bool>("crucial");
        QTest::addColumn<QStringList>("storedBefore");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QVariant>("listAfter"); // invalid: key not written
        QTest::addColumn<qint64>("crucialAtAfter"); // -1: unchanged
        // A default QVariant is invalid and stands for "key not written". A QVariant holding an
        // empty list is valid and means that an empty list was written.
        const QVariant unwritten;
        QTest::newRow("regular, no symptom")
            << false << QStringList() << QString(":none") << unwritten << qint64(-1);
        QTest::newRow("follow-up, no symptom")
            << true << QStringList { "Cough" } << QString() << QVariant(QStringList()) << qint64(0);
        QTest::newRow("two answers in order") << false << QStringList() << "Cough:mild,Cough:bad"
                                              << QVariant(QStringList { "Cough" }) << at(2);
        QTest::newRow("two answers swapped")
            << false << QStringList() << "Cough:bad,Cough:mild" << unwritten << qint64(-1);
        // The Fever answer in between must not break up the Cough pair: mild and bad still combine
        // to 2.
        QTest::newRow("apart, in question order")
            << false << QStringList() << "Cough:mild,Fever:none,Cough:bad"
            << QVariant(QStringList { "Cough" }) << at(2);
        // The table has no level for four answers, yet this is no failure: the symptom scores 0,
        // even with the worst label each time.
        QTest::newRow("four answers score 0")
            << false << QStringList() << "Cough:worse,Cough:worse,Cough:worse,Cough:worse"
            << unwritten << qint64(-1);
        QTest::newRow("score 1 is not crucial")
            << false << QStringList() << "Cough:mild" << unwritten << qint64(-1);
        QTest::newRow("score 2 is crucial")
            << false << QStringList() << "Cough:bad" << QVariant(QStringList { "Cough" }) << at(2);
        QTest::newRow("three answers")
            << false << QStringList() << "Cough:mild,Cough:mild,Cough:mild" << unwritten
            << qint64(-1);
        // A symptom already in the list causes no second write, and its earlier due time is not
        // pushed back.
        QTest::newRow("already stored")
            << false << QStringList { "Cough" } << "Cough:bad" << unwritten << qint64(-1);
        // Fever scores 3 and is appended. Cough scores 0 but stays, since a regular survey takes
        // nothing off the list.
        QTest::newRow("stored, now 0, stays")
            << false << QStringList { "Cough" } << "Cough:none,Fever:worse"
            << QVariant(QStringList { "Cough", "Fever" }) << at(2);
        QTest::newRow("follow-up keeps what is still crucial")
            << true << QStringList { "Cough", "Fever" } << "Cough:none,Fever:bad"
            << QVariant(QStringList { "Fever" }) << at(2);
        // Cough scores 1, so the list is emptied and the due time goes to 0.
        QTest::newRow("follow-up, nothing crucial now")
            << true << QStringList { "Cough" } << "Cough:mild" << QVariant(QStringList())
            << qint64(0);
    }
    void grading()
    {
        QFETCH(bool, crucial);
        QFETCH(QStringList, storedBefore);
        QFETCH(QString, answers);
        QFETCH(QVariant, listAfter);
        QFETCH(qint64, crucialAtAfter);
        store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(storedBefore));
        // The 7 is a marker: it differs from 0 (cleared) and from at(2) (newly set), so an
        // untouched due time can be told apart from both.
        store->setValue(Schedule::crucialSymptomsAt, 7);
        store->setValue(Schedule::surveyAt, 0);

        QList<Question> questions;
        QList<Answer> list;
        if (answers.startsWith(QLatin1Char(':'))) {
            questions << question(QStringLiteral("general"), QString());
            list << 0;
        } else {
            build(answers, questions, list);
        }
        QStringList written;
        // Connected after the seeding above, so that only writes made by the grading are recorded.
        // The key list shows a write even where the value would stay the same.
        auto watch = connect(
            store, &PreferencesStore::changed, this, [&](const QString &key) { written << key; });
        // QVERIFY returns from the lambda only. If it fails, the comparisons below still run.
        const QStringList lines
            = printedDuring([&] { QVERIFY(SurveyGrading::gradeSurvey(questions, list, crucial)); });
        // The lambda refers to the local list "written", while the connection's context object
        // outlives this function. Left connected, a later store change would write into a dead
        // variable.
        disconnect(watch);
        QCOMPARE(lines.last(), QStringLiteral("crucial + ") + (crucial ? "true" : "false"));

        QCOMPARE(written.contains(Schedule::crucialSymptoms), listAfter.isValid());
        QCOMPARE(store->stringList(Schedule::crucialSymptoms),
            listAfter.isValid() ? listAfter.toStringList() : storedBefore);
        QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt),
            crucialAtAfter == -1 ? 7 : crucialAtAfter);
        // A regular survey sets the next one 4 days ahead. A follow-up leaves the seeded 0 alone.
        QCOMPARE(*store->timeValue(Schedule::surveyAt), crucial ? 0 : at(4));
    }

    void scoresPrintedBeforeEachSymptom()
    {
        QList<Question> questions;
        QList<Answer> answers;
        // Fever comes first and last, with Cough between, to show that symptoms are handled in
        // order of first appearance and not as runs of neighbours.
        build("Fever:mild,Cough:bad,Fever:bad", questions, answers);
        const QStringList lines
            = printedDuring([&] { SurveyGrading::gradeSurvey(questions, answers, false); });
        // The scores are printed before a symptom is added: nothing before Fever, then Fever's 2
        // (mild, bad) before Cough. Cough's own score never shows up. The last line repeats the
        // argument, not the outcome. The extra parentheses keep the macro from splitting the list
        // at its commas.
        QCOMPARE(lines, (QStringList { "{}", "{Fever: 2}", "crucial + false" }));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("gradingFile");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("multipleChoice");
        QTest::newRow("broken file") << QByteArray("{ single") << "Cough:bad" << false;
        // Cough alone would score 2, but Fever has no score for "unknown". One failing symptom
        // fails the survey, and Cough must not be stored.
        QTest::newRow("missing combination") << gradingJson << "Cough:bad,Fever:unknown" << false;
        QTest::newRow("missing level")
            << QByteArray(R"({ "single": { "bad": 2 } })") << "Cough:bad,Cough:mild" << false;
        QTest::newRow("score not whole")
            << QByteArray(R"({ "single": { "bad": 2.5 } })") << "Cough:bad" << false;
        QTest::newRow("score as text")
            << QByteArray(R"({ "single": { "bad": "2" } })") << "Cough:bad" << false;
        QTest::newRow("multiple-choice symptom question") << gradingJson << "Cough:bad" << true;
    }
    void failures()
    {
        QFETCH(QByteArray, gradingFile);
        QFETCH(QString, answers);
        QFETCH(bool, multipleChoice);
        assets->grading(gradingFile);
        QList<Question> questions;
        QList<Answer> list;
        build(answers, questions, list);
        // The extra question shares the symptom Cough and carries a list as its answer, where the
        // table can only be followed by single labels.
        if (multipleChoice) {
            questions << question(QStringLiteral("multi"), QStringLiteral("Cough"), true);
            list << QList<int> { 1 };
        }
        // A failed regular survey comes back in 4 days; a failed follow-up survey in 2 days as
        // long as symptoms are stored, which it keeps.
        for (const bool crucial : { false, true }) {
            for (const QStringList &stored : { QStringList { "Old" }, QStringList() }) {
                // Seeded again on each pass, because the pass before may have moved the due times.
                store->setValue(Schedule::crucialSymptoms, QJsonArray::fromStringList(stored));
                store->setValue(Schedule::crucialSymptomsAt, 0);
                store->setValue(Schedule::surveyAt, 0);
                const QStringList lines = printedDuring(
                    [&] { QVERIFY(!SurveyGrading::gradeSurvey(questions, list, crucial)); });
                QVERIFY(lines.last().startsWith(QStringLiteral("Survey grading failed: ")));
                QCOMPARE(store->stringList(Schedule::crucialSymptoms), stored);
                QCOMPARE(*store->timeValue(Schedule::crucialSymptomsAt),
                    crucial && !stored.isEmpty() ? at(2) : 0);
                QCOMPARE(*store->timeValue(Schedule::surveyAt), crucial ? 0 : at(4));
            }
        }
    }

    // Rows for the watch offer. Choice indexes 2 and 3 mark the border between offered and not
    // offered; a missing answer, a running protocol or a follow-up survey each rule the offer out.
    void watchOffer_data()
    {
        QTest::addColumn<bool>("crucial");
        QTest::addColumn<int>("openingAnswer"); // -1: nothing stored
        QTest::addColumn<bool>("protocolRunning");
        QTest::addColumn<bool>("offered");
        QTest::newRow("first choice") << false << 0 << false << true;
        QTest::newRow("third choice") << false << 2 << false << true;
        QTest::newRow("fourth choice") << false << 3 << false << false;
        QTest::newRow("nothing stored") << false << -1 << false << false;
        QTest::newRow("protocol running") << false << 0 << true << false;
        QTest::newRow("follow-up survey") << true << 0 << false << false;
    }
    void watchOffer()
    {
        QFETCH(bool, crucial);
        QFETCH(int, openingAnswer);
        QFETCH(bool, protocolRunning);
        QFETCH(bool, offered);
        SurveyController *c = SurveyController::instance();
        // The controller is shared between rows, so answers left by the row before must go before
        // new ones are added.
        c->resetForTest();
        c->crucial = crucial;
        if (openingAnswer >= 0)
            c->answers << openingAnswer;
        if (protocolRunning)
            Schedule::SetProtocolStart();
        QCOMPARE(c->showWatchDialog(), offered);
    }
};

// Starts the tests with a core application, without any GUI. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSurveyGrading)
#include "tst_surveygrading.moc"
