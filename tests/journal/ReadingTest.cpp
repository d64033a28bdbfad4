// Files as they come back from pupils' and teachers' machines: re-saved by Notepad as
// "Unicode", holding a NUL, empty or cut off beside a class list.
#include "Analysis.h"
#include "Cp1251.h"
#include "ResultsFormat.h"

#include <QFile>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A results file's text as the quiz lays it out, every answer "1", with line ends of choice.
QString resultsText(const QString& header, QLatin1StringView lineEnd) {
    QStringList lines = {header + ResultsHeaderEnd(), QString(), ResultsDashLine(),
                         ResultsHeading(), ResultsDashLine()};
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        lines << ResultsRow(k, QStringLiteral("1"), QString::number(QuestionAt(k).correct));
        right += QuestionAt(k).correct == 1 ? 1 : 0;
    }
    lines << ResultsDashLine() << ResultsPercentLine(PercentOf(right)) << QString();
    return lines.join(lineEnd);
}

QByteArray windows1251(const QString& text) {
    return QByteArray::fromStdString(cp1251::encode(text));
}

QByteArray utf16(const QString& text, bool littleEndian) {
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

const QString kPupil = QStringLiteral("Ёлкина Алёна Сергеевна 10Б");

} // namespace

// Notepad's "Unicode" is UTF-16 little-endian with a byte-order mark; "Unicode big endian" the
// other way round. Either reads as the quiz's own file does, with the re-save named.
TEST(Reading, Utf16WithByteOrderMark) {
    const ParsedResults original = ParseResults(windows1251(resultsText(kPupil, "\r\n"_L1)));
    ASSERT_TRUE(original.ok()) << original.reason.toStdString();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-16 LE, CR LF", utf16(resultsText(kPupil, "\r\n"_L1), true)},
        {"UTF-16 LE, LF", utf16(resultsText(kPupil, "\n"_L1), true)},
        {"UTF-16 BE, CR LF", utf16(resultsText(kPupil, "\r\n"_L1), false)},
        {"UTF-16 BE, LF", utf16(resultsText(kPupil, "\n"_L1), false)},
    };
    for (const Case& c : cases) {
        const ParsedResults parsed = ParseResults(c.bytes);
        ASSERT_TRUE(parsed.ok()) << c.what << ": " << parsed.reason.toStdString();
        EXPECT_EQ(parsed.pupil.pupil, kPupil) << c.what;
        EXPECT_EQ(parsed.pupil.answers, original.pupil.answers) << c.what;
        EXPECT_EQ(parsed.pupil.percent, original.pupil.percent) << c.what;
        EXPECT_EQ(parsed.pupil.remarks, QStringList{QStringLiteral("сохранён заново в UTF-16")})
            << c.what;
    }
    // Cut in the middle of a character: not UTF-16, and no results file either way.
    QByteArray cut = utf16(resultsText(kPupil, "\r\n"_L1), true);
    cut.chop(1);
    EXPECT_FALSE(ParseResults(cut).ok());
}

// A NUL in the name or in an answer box: the text goes on after it, the NUL shown as U+FFFD.
TEST(Reading, NulShownAndSaid) {
    QString text =
        resultsText(QStringLiteral("Иванов") + QChar(0) + QStringLiteral(" Иван 7А"), "\r\n"_L1);
    for (const QByteArray& bytes : {windows1251(text), utf16(text, true)}) {
        const ParsedResults parsed = ParseResults(bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
        EXPECT_EQ(parsed.pupil.pupil, QStringLiteral("Иванов\uFFFD Иван 7А"));
        EXPECT_EQ(parsed.pupil.schoolClass, QStringLiteral("7А"));
        EXPECT_TRUE(
            parsed.pupil.remarks.contains(QStringLiteral("нулевой байт показан как «\uFFFD»")))
            << parsed.pupil.remarks.join(u'|').toStdString();
    }
}

// The class list the same: the whole name, the NUL shown.
TEST(Reading, NulInTheClassList) {
    const QString line = QStringLiteral("Иванов") + QChar(0) + QStringLiteral(" Иван\t7А\n");
    const std::vector<RosterEntry> roster = ParseRoster(line.toUtf8());
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0].name, QStringLiteral("Иванов\uFFFD Иван"));
    EXPECT_EQ(roster[0].schoolClass, QStringLiteral("7А"));
}

// Pupils on the class list whose only file was skipped: known by the file's line 1 when it
// reads, else by the file's name; a name that fits several pupils names none.
TEST(Reading, ListedPupilWithAnUnreadableFile) {
    const std::vector<RosterEntry> roster = {
        {QStringLiteral("Ёжикова Дарья Павловна"), QStringLiteral("10А")},
        {QStringLiteral("Петров Пётр Петрович"), QStringLiteral("9Б")},
        {QStringLiteral("Сидоров Олег Ильич"), QString()},
        {QStringLiteral("Сидоров Иван Ильич"), QString()},
    };
    const QString empty = QStringLiteral("не файл результатов: пустой");
    // A file cut off after line 10 keeps its line 1.
    const ParsedResults cut =
        ParseResults(windows1251(resultsText(QStringLiteral("Петров Пётр Петрович 9Б"), "\r\n"_L1)
                                     .section(QStringLiteral("\r\n"), 0, 9)));
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.pupil.pupil, QStringLiteral("Петров Пётр Петрович 9Б"));

    struct Case {
        SkippedFile file;
        const char* whose; // the list's name shown "файл не читается"; "" for none
    };
    const Case cases[] = {
        {{QStringLiteral("/c/Ёжикова.txt"), empty}, "Ёжикова"},
        {{QStringLiteral("/c/ежикова дарья.TXT"), empty}, "Ёжикова"},
        {{QStringLiteral("/c/Ежикова_Д.П.text"), empty}, "Ёжикова"},
        {{QStringLiteral("/c/Ёжикова Дарья Павловна"), empty}, "Ёжикова"},
        {{QStringLiteral("/c/Ёжикова Мария.txt"), empty}, ""}, // another first name
        {{QStringLiteral("/c/Ёжикова Д.П.Р.txt"), empty}, ""}, // more names than hers
        {{QStringLiteral("/c/Ёжиков.txt"), empty}, ""},        // a surname whole, or not at all
        {{QStringLiteral("/c/Сидоров.txt"), empty}, ""},       // two Sidorovs
        {{QStringLiteral("/c/Сидоров И.txt"), empty}, "Сидоров Иван"},
        {{QStringLiteral("/c/x.txt"), cut.reason, cut.pupil.pupil}, "Петров"},
        // Line 1 names the class: the list's class must agree.
        {{QStringLiteral("/c/Петров.txt"), cut.reason, QStringLiteral("Петров Пётр Петрович 10А")},
         ""},
    };
    AnalysisSettings settings;
    settings.roster = roster;
    for (const Case& c : cases) {
        const ClassAnalysis analysis = Analyze({}, settings, {c.file});
        QStringList unreadable;
        for (const JournalLine& line : analysis.lines) {
            const bool said =
                line.remarks.join(u'|').startsWith(QStringLiteral("файл не читается: "));
            EXPECT_EQ(said, line.unreadable) << line.pupil.toStdString();
            EXPECT_NE(said, line.remarks.contains(QStringLiteral("не сдал")))
                << line.pupil.toStdString();
            if (line.unreadable) {
                unreadable << line.pupil;
                EXPECT_EQ(line.remarks,
                          QStringList{QStringLiteral("файл не читается: %1 — %2")
                                          .arg(c.file.file.section(u'/', -1), c.file.reason)});
            }
        }
        const QString file = c.file.file;
        if (*c.whose == '\0') {
            EXPECT_TRUE(unreadable.isEmpty())
                << file.toStdString() << " matched " << unreadable.join(u',').toStdString();
            EXPECT_EQ(analysis.missing, 4) << file.toStdString();
        } else {
            ASSERT_EQ(unreadable.size(), 1) << file.toStdString();
            EXPECT_TRUE(unreadable.front().startsWith(QString::fromUtf8(c.whose)))
                << file.toStdString() << " matched " << unreadable.front().toStdString();
            EXPECT_EQ(analysis.missing, 3) << file.toStdString();
            EXPECT_EQ(analysis.unreadable, 1) << file.toStdString();
            EXPECT_TRUE(AnalysisSummaryLine(analysis).contains(
                QStringLiteral("не сдали: 3, файл не читается: 1")))
                << AnalysisSummaryLine(analysis).toStdString();
        }
    }
}
