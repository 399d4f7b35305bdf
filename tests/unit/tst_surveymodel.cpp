/*
 * Checks how Question::fromJson builds a question from JSON, covering its wording, symptom, limits
 * and choices, and which entries it refuses with an error text. Further tests cover equality, the
 * text forms and the parsing of colour texts. Most tests pair a table of JSON fragments with a
 * function that parses one row and compares the result. Nothing is shared between tests, so they
 * can run in any order.
 */
#include "choices.h"
#include "question.h"
#include "stringextension.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Parses a literal into an object. Malformed text gives an empty object instead of an error, so a
// typing mistake in a literal shows up as a failed build of the question.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

// Each function ending in _data supplies the rows for the test of the same name; Qt Test runs that
// test once per row.
class TestSurveyModel : public QObject
{
    Q_OBJECT
private slots:
    void questionText_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("followUp");
        QTest::addColumn<QString>("expected");
        // Starts with a comma and ends with the closing brace, so each row only writes the opening
        // brace and its question member in front.
        const QByteArray opts = R"(, "type": "single", "options": [] })";
        QTest::newRow("regular keeps the text")
            << (R"({ "question": "In the last 7 days, did YOU cough?")" + opts) << false
            << "In the last 7 days, did YOU cough?";
        // Two steps in this order: the phrase is cut out together with its blank, then the first
        // letter is raised and the rest lowered. "did YOU cough?" thus becomes "Did you cough?".
        QTest::newRow("follow-up drops the phrase, capitalises")
            << (R"({ "question": "In the last 7 days, did YOU cough?")" + opts) << true
            << "Did you cough?";
        // Both copies are cut although neither starts the text. Lowering the rest also turns
        // "Monday" into "monday".
        QTest::newRow("phrase anywhere, every time")
            << (R"({ "question": "Since Monday In the last 7 days, In the last 7 days, x")" + opts)
            << true << "Since monday x";
        // The phrase is matched with its trailing blank, so this text has no match. Capitalising
        // leaves it as it was.
        QTest::newRow("without its blank it stays")
            << (R"({ "question": "In the last 7 days,how?")" + opts) << true
            << "In the last 7 days,how?";
        QTest::newRow("no phrase still capitalised")
            << (R"({ "question": "hELLO World ECG")" + opts) << true << "Hello world ecg";
        // A follow-up turns the value into text before working on it, so a number is accepted
        // here. In a regular survey the same kind of value is refused, see buildFailures_data().
        QTest::newRow("a number as text") << (R"({ "question": 42)" + opts) << true << "42";
        // A missing question reads as the text "null", which is then capitalised like any other.
        QTest::newRow("missing reads null")
            << QByteArray(R"({ "type": "single", "options": [] })") << true << "Null";
    }
    void questionText()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, followUp);
        QFETCH(QString, expected);
        QString error;
        const std::optional<Question> q
            = Question::fromJson(QJsonDocument::fromJson(entry).object(), followUp, &error);
        // Checked before the dereferences below; on failure the parser's own error text becomes
        // the test message.
        QVERIFY2(q, qPrintable(error));
        QCOMPARE(q->question, expected);
        QCOMPARE(q->selectedCount, 0);
    }

    void capitalize()
    {
        QCOMPARE(StringExtension::capitalize(QStringLiteral("bREATH")), QStringLiteral("Breath"));
        // The empty text has no first letter to raise and must come back empty.
        QCOMPARE(StringExtension::capitalize(QString()), QString());
    }

    // Entries that must give no question. Apart from the row on the removed phrase they use the
    // regular wording, where a missing or non-text question is an error.
    void buildFailures_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("followUp");
        QTest::newRow("no type") << QByteArray(R"({ "question": "q", "options": [] })") << false;
        QTest::newRow("type not text")
            << QByteArray(R"({ "question": "q", "type": 3, "options": [] })") << false;
        QTest::newRow("no options")
            << QByteArray(R"({ "question": "q", "type": "single" })") << false;
        // An empty object holds no choices either, but only a list is accepted.
        QTest::newRow("options not a list")
            << QByteArray(R"({ "question": "q", "type": "single", "options": {} })") << false;
        QTest::newRow("no question text")
            << QByteArray(R"({ "type": "single", "options": [] })") << false;
        QTest::newRow("question not text")
            << QByteArray(R"({ "question": 5, "type": "single", "options": [] })") << false;
        QTest::newRow("choice without label") << QByteArray(
            R"({ "question": "q", "type": "single", "options": [ { "icon": "x" } ] })")
                                              << false;
        QTest::newRow("label not text")
            << QByteArray(R"({ "question": "q", "type": "single", "options": [ { "label": 1 } ] })")
            << false;
        // The text is not empty in the file. It becomes empty when the follow-up wording removes
        // the phrase, so emptiness has to be tested after the removal.
        QTest::newRow("empty once the phrase goes")
            << QByteArray(R"({ "question": "In the last 7 days, ", "type": "s", "options": [] })")
            << true;
        QTest::newRow("limits not numbers")
            << QByteArray(R"({ "question": "q", "type": "m", "limits": ["a"], "options": [] })")
            << false;
        // 1e300 is a valid JSON number but far outside the range of int. The next row does the
        // same with a negative second limit, so both positions are covered.
        QTest::newRow("first limit beyond whole numbers") << QByteArray(
            R"({ "question": "q", "type": "m", "limits": [1e300, 3], "options": [] })")
                                                          << false;
        QTest::newRow("second limit beyond whole numbers") << QByteArray(
            R"({ "question": "q", "type": "m", "limits": [1, -1e300], "options": [] })")
                                                           << false;
        // A text is refused here, whereas null is accepted as absent, see
        // optionalMembersAndKinds().
        QTest::newRow("meta not an object")
            << QByteArray(R"({ "question": "q", "type": "m", "meta": "Cough", "options": [] })")
            << false;
    }
    void buildFailures()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, followUp);
        QString error;
        QVERIFY(!Question::fromJson(QJsonDocument::fromJson(entry).object(), followUp, &error));
        // Callers show or log this text, so a refusal without a reason counts as a failure too.
        QVERIFY(!error.isEmpty());
    }

    void optionalMembersAndKinds()
    {
        // Null for an optional member has to mean the same as leaving it out, for the question and
        // for its choices.
        const auto q = Question::fromJson(
            json(R"({ "question": "q", "type": "multiple", "next": null, "meta": null,
            "options": [ { "label": "A", "icon": null, "color": null, "next": null, "reset": null },
                         { "label": "None", "reset": [] } ] })"));
        QVERIFY(q);
        QVERIFY(!q->isMultipleChoice()); // no "limits", whatever "type" says
        QVERIFY(!q->choices.at(0).isExclusive());
        // An empty "reset" list is enough to make a choice exclusive. The null one on the first
        // choice is not.
        QVERIFY(q->choices.at(1).isExclusive());
        QVERIFY(!q->choices.at(0).selected);
        // The reverse case: "type" says single, but two limits make the question multiple-choice.
        const auto multi = Question::fromJson(
            json(R"({ "question": "q", "type": "single", "limits": [1, 3], "options": [] })"));
        QVERIFY(multi && multi->isMultipleChoice());
        QCOMPARE(multi->firstLimit(), 1);
        QCOMPARE(multi->secondLimit(), 3);
        // Elements after the second limit are ignored, whatever they hold.
        const auto extra = Question::fromJson(json(
            R"({ "question": "q", "type": "m", "limits": [2, 4, "x", 1e300], "options": [] })"));
        QVERIFY(extra);
        // Limits are kept as doubles, cut to the first two. The text and the oversized number
        // behind them would be refused in either of those places.
        QCOMPARE(*extra->limits, (QList<double> { 2, 4 }));
    }

    // Fragments placed behind the options, each with its own leading comma. The empty one leaves
    // the question without "meta".
    void symptom_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QByteArray() << QString();
        QTest::newRow("empty object") << QByteArray(R"(, "meta": {})") << QString();
        QTest::newRow("null symptom")
            << QByteArray(R"(, "meta": { "symptom": null })") << QString();
        QTest::newRow("named") << QByteArray(R"(, "meta": { "symptom": "Cough" })")
                               << QStringLiteral("Cough");
    }
    void symptom()
    {
        QFETCH(QByteArray, meta);
        QFETCH(QString, expected);
        const auto q = Question::fromJson(
            QJsonDocument::fromJson(R"({ "question": "q", "type": "s", "options": [])" + meta + "}")
                .object());
        QVERIFY(q);
        // A null and an empty QString compare equal, so the rows without a symptom accept either.
        QCOMPARE(q->getSymptom(), expected);
    }

    void equalityByTextOnly()
    {
        // The first two questions differ in type and choices and are still equal. The third shares
        // both with the first and differs only in the case of one letter, which makes it unequal.
        const auto a = Question::fromJson(
            json(R"({ "question": "Same", "type": "a", "options": [ { "label": "x" } ] })"));
        const auto b
            = Question::fromJson(json(R"({ "question": "Same", "type": "b", "options": [] })"));
        const auto c = Question::fromJson(
            json(R"({ "question": "same", "type": "a", "options": [ { "label": "x" } ] })"));
        QVERIFY(*a == *b);
        QVERIFY(!(*a == *c));
    }

    void colour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("argb");
        QTest::newRow("hex") << "0xFF112233" << true << quint32(0xFF112233);
        // Plain decimal digits are read as the same number: 4294198070 is 0xFFF44336.
        QTest::newRow("decimal") << "4294198070" << true << quint32(0xFFF44336);
        QTest::newRow("small decimal") << "12" << true << quint32(12);
        // The value needs 33 bits. The top one is dropped, leaving 0xFF112233, and the text still
        // counts as valid.
        QTest::newRow("low 32 bits") << "0x1FF112233" << true << quint32(0xFF112233);
        QTest::newRow("name") << "green" << false << quint32(0);
        QTest::newRow("bare 0x") << "0x" << false << quint32(0);
        QTest::newRow("hash form") << "#FF112233" << false << quint32(0);
        // A leading blank is refused. Qt's own number parsing would skip it, so the text needs a
        // check of its own.
        QTest::newRow("blank") << " 12" << false << quint32(0);
        // This does not fit into 64 bits. Unlike the 33-bit value above it is refused, not cut.
        QTest::newRow("too big") << "0x1FFFFFFFFFFFFFFFF" << false << quint32(0);
    }
    void colour()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, argb);
        const std::optional<quint32> parsed = Choices::parseColor(text);
        QCOMPARE(parsed.has_value(), valid);
        // Rows with an invalid text carry 0 as a filler; there is no parsed value to compare it
        // with.
        if (valid)
            QCOMPARE(*parsed, argb);
    }

    void textForms()
    {
        // One choice has only its label and the other has all members, in a different order from
        // the printed one, to show that the output order is fixed.
        const auto q = Question::fromJson(json(R"({ "question": "Q", "type": "t", "limits": [1, 3],
            "options": [ { "label": "A" }, { "icon": "X", "color": "12", "label": "B", "next": "N", "reset": [] } ] })"));
        // The uneven blanks after the commas are part of the expected form: none before "color"
        // and "label", one before "next" and "reset".
        QCOMPARE(q->choices.at(0).toString(),
            QStringLiteral("icon: null,color: null,label: A, next: null, reset: null"));
        QCOMPARE(q->choices.at(1).toString(),
            QStringLiteral("icon: X,color: 12,label: B, next: N, reset: []"));
        // Choices are joined by a comma and a blank. The limits print as 1 and 3, without
        // decimals, although they are held as doubles.
        QCOMPARE(q->toString(),
            QStringLiteral("question: Q,type: t,next: null, choices: [")
                + q->choices.at(0).toString() + QStringLiteral(", ") + q->choices.at(1).toString()
                + QStringLiteral("], limits: [1, 3]"));
    }
};

QTEST_GUILESS_MAIN(TestSurveyModel)
#include "tst_surveymodel.moc"
