// The journal's table of a small class: its CSV byte for byte, the formula guard, the summary.
#include "EngineSupport.h"
#include "ResultsFiles.h"

#include "Analysis.h"
#include "ClassSummary.h"
#include "ColumnTable.h"
#include "Journal.h"
#include "Order.h"

#include <gtest/gtest.h>

namespace {

class JournalTable : public ::testing::Test {
protected:
    PupilResult pupil(const Pass& pass, const QString& file,
                      const std::vector<std::pair<int, QString>>& edits = {}) {
        ParsedResults parsed = ParseResults(savedByQuiz(pass, edits));
        EXPECT_TRUE(parsed.ok()) << parsed.reason.toStdString();
        parsed.pupil.file = file;
        return parsed.pupil;
    }
    std::vector<PupilResult> smallClass() {
        return {
            pupil(kIvanov, QStringLiteral("10А/Иванов.txt")),
            // A name a spreadsheet would take for a formula, with a comma and quotes.
            pupil({{QStringLiteral("=HYPERLINK(\"http://x\";\"a,b\")"), QStringLiteral("Ян"),
                    QString(), QStringLiteral("10А")},
                   "3112              "},
                  QStringLiteral("10А/ян.txt"), {{1, QStringLiteral("-1")}}),
            pupil({{QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
                    QStringLiteral("10Б")},
                   kAllRight},
                  QStringLiteral("@Петров.txt")),
            // The same pupil twice: ordered by file.
            pupil(kIvanov, QStringLiteral("10А/Иванов (копия).txt")),
        };
    }
};

QByteArray golden(const char* name) {
    return readFile(QString::fromUtf8(JOURNAL_GOLDEN_DIR "/") + QString::fromUtf8(name));
}

TEST_F(JournalTable, CsvBytes) {
    std::vector<PupilResult> pupils = smallClass();
    SortJournal(pupils);
    std::vector<const PupilResult*> all;
    for (const PupilResult& p : pupils)
        all.push_back(&p);
    // Every file a line: Ivanov's copy stays, marked as the attempt that does not count.
    AnalysisSettings settings;
    settings.everyAttempt = true;
    const QByteArray csv = AnalysisCsv(Analyze(all, settings));
    if (qEnvironmentVariableIsSet("SUVELAR_WRITE_GOLDEN"))
        writeFile(QString::fromUtf8(JOURNAL_GOLDEN_DIR "/class.csv"), csv);
    EXPECT_EQ(csv, golden("class.csv"));
}

// Each start a spreadsheet reads as a formula gets an apostrophe in front; the same
// characters further in, and other starts, stay as they are.
TEST(CsvTable, FormulaStartsStayText) {
    struct Case {
        const char16_t* cell;
        const char* csv; // the line, after the byte-order mark
    };
    const Case cases[] = {
        {u"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {u"+7 900", "'+7 900"},
        {u"-1", "'-1"},
        {u"@SUM(A1)", "'@SUM(A1)"},
        {u"\t=1", "'\t=1"},
        {u"\r=1", "\"'\r=1\""},
        {u"a=b+c-d@e\tf", "a=b+c-d@e\tf"},
        {u"'=1", "'=1"},
        {u" =1", " =1"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        const QString cell = QString::fromUtf16(c.cell);
        EXPECT_EQ(CsvTable({{cell}}), QByteArray("\xEF\xBB\xBF") + c.csv + "\r\n")
            << cell.toStdString();
    }
}

TEST_F(JournalTable, Summary) {
    const ClassSummary summary = Summarize(smallClass());
    EXPECT_EQ(summary.files, 4);
    EXPECT_EQ(summary.pupils, 3);              // Ivanov's copy is one pupil
    EXPECT_EQ(summary.schoolClass, QString()); // 10А and 10Б
    // Ivanov twice at 89, Petrov 100, Yan 3 right of 18: 17.
    EXPECT_DOUBLE_EQ(summary.averagePercent, (89 + 89 + 100 + 17) / 4.0);
    EXPECT_DOUBLE_EQ(summary.rightShare[0], 0.75); // "-1" is not right
    EXPECT_DOUBLE_EQ(summary.rightShare[1], 0.5);
    EXPECT_DOUBLE_EQ(summary.rightShare[2], 1);
    EXPECT_DOUBLE_EQ(summary.rightShare[17], 0.75);
    // А5: right by Petrov alone.
    EXPECT_EQ(summary.hardest, std::vector<int>({5}));
    EXPECT_TRUE(
        Summarize(std::vector<PupilResult>{pupil(kIvanov, {}), pupil(kIvanov, {})}).hardest ==
        std::vector<int>({2, 5}));
    // All questions alike: none is the hardest.
    EXPECT_TRUE(Summarize(std::vector<PupilResult>{pupil({{}, kAllRight}, {})}).hardest.empty());
}

} // namespace
