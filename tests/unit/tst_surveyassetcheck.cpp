/*
 * Runs AssetCheck::check over directories of survey files and looks at the problems it reports.
 * The shipped set has to come back without one, a broken fixture with the message its row names,
 * and a small set written on the spot shows that the order of picks counts. The directories come
 * from the string macros SHIPPED_ASSETS_DIR and FIXTURES_DIR.
 */
#include "assetcheck.h"

#include <QTest>

class TestSurveyAssetCheck : public QObject
{
    Q_OBJECT
private slots:
    void shippedSetPasses()
    {
        const AssetCheck::Report report = AssetCheck::check(QStringLiteral(SHIPPED_ASSETS_DIR));
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(QLatin1Char('\n'))));
        // An empty problem list would also come from a check that walked no way through the
        // survey, so at least one has to be counted.
        QVERIFY(report.sequences > 0);
    }

    void brokenSets_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected");
        // An empty expected text means that the fixture must give no problem at all; it shows that
        // the fixtures' common ground is sound.
        QTest::newRow("valid") << "valid" << QString();
        // Just the prefix is compared, so the wording of the JSON parser's own message stays free.
        QTest::newRow("not JSON") << "broken-json"
                                  << "questions: ";
        QTest::newRow("no Opening") << "no-opening"
                                    << R"(questions: "Opening": missing)";
        QTest::newRow("next names nothing")
            << "missing-next"
            << R"("Cough-2" option 1 ("Night"): "next" names no entry: "Cough-3")";
        QTest::newRow("texts not unique") << "duplicate-text"
                                          << R"("Cough-2": same question text as "Cough-1")";
        QTest::newRow("colour not a number")
            << "bad-color"
            << R"("Cough-1" option 0 ("No"): "color" is not a number: "green")";
        QTest::newRow("symptom without -1") << "missing-first-question"
                                            << R"("Night cough": no entry "Night cough-1")";
        QTest::newRow("symptom question with limits")
            << "multiple-choice-symptom"
            << R"("Cough-2": question of symptom "Cough" has "limits")";
        QTest::newRow("grading combination missing")
            << "missing-grading"
            << R"(grading: grading has no entry "double" / "Yes" / "Night")";
        QTest::newRow("score not an integer")
            << "non-integer-score"
            << R"("double" / "Yes" / "Night" is not an integer score)";
        QTest::newRow("follow-ups in a loop") << "loop"
                                              << R"("Cough-1": follow-ups lead round in a loop)";
        QTest::newRow("entry cannot be built") << "unbuildable-question"
                                               << R"("Cough-2": cannot be built)";
    }
    void brokenSets()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        // The two literals are joined at compile time, so FIXTURES_DIR has to be a string literal.
        const AssetCheck::Report report
            = AssetCheck::check(QStringLiteral(FIXTURES_DIR "/") + fixture);
        if (expected.isEmpty()) {
            QVERIFY2(
                report.problems.isEmpty(), qPrintable(report.problems.join(QLatin1Char('\n'))));
            return;
        }
        // One matching problem is enough, since a single defect may bring others with it.
        const bool found = std::any_of(report.problems.begin(), report.problems.end(),
            [&](const QString &p) { return p.contains(expected); });
        QVERIFY2(found, qPrintable(report.problems.join(QLatin1Char('\n'))));
    }

    // Every way through a survey counts, also the order in which a multiple-choice answer's
    // follow-ups were picked when they share a symptom.
    void multipleChoiceOrderMatters()
    {
        QTemporaryDir dir;
        QFile q(dir.filePath(QStringLiteral("questions.json")));
        QVERIFY(q.open(QIODevice::WriteOnly));
        // Picking x then y gives the answers A, B for symptom S; picking y then x gives B, A. The
        // limits allow both picks together.
        q.write(R"({ "Opening": { "question": "o", "type": "m", "limits": [1, 2], "options": [
              { "label": "x", "next": "S-1" }, { "label": "y", "next": "S-2" } ] },
            "S-1": { "question": "s1", "type": "s", "meta": { "symptom": "S" }, "options": [ { "label": "A" } ] },
            "S-2": { "question": "s2", "type": "s", "meta": { "symptom": "S" }, "options": [ { "label": "B" } ] } })");
        // Closing writes out the buffered text before the check opens the file.
        q.close();
        QFile g(dir.filePath(QStringLiteral("survey_grading.json")));
        QVERIFY(g.open(QIODevice::WriteOnly));
        // Both single answers and A followed by B have a score; B followed by A has none.
        g.write(R"({ "single": { "A": 0, "B": 0 }, "double": { "A": { "B": 1 } } })");
        g.close();
        const AssetCheck::Report report = AssetCheck::check(dir.path());
        // Exactly one problem shows that the order A, B was accepted and that just B, A was
        // missed.
        QCOMPARE(report.problems.size(), 1);
        QVERIFY2(report.problems.first().contains(R"("double" / "B")"),
            qPrintable(report.problems.first()));
    }
};

QTEST_GUILESS_MAIN(TestSurveyAssetCheck)
#include "tst_surveyassetcheck.moc"
