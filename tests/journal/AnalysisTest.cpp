// What the journal makes of a class's files: marks, attempts, the class list, late files and
// the options each question drew. Files are laid out by the quiz's own layout functions.
#include "ResultsFiles.h"

#include "Analysis.h"
#include "Cp1251.h"
#include "ResultsFormat.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A results file as the quiz saves it: the header of the names, one option a question (a
// blank leaves it unanswered), read back by the journal's parser.
PupilResult resultOf(const QString& header, const char* options, const QString& file = {},
                     const QDateTime& modified = {}) {
    // The bytes are parsed in memory, so the file name and time are filled in by hand afterwards.
    // A failed parse is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    ParsedResults parsed = ParseResults(savedWithHeader(header, options));
    EXPECT_TRUE(parsed.ok()) << parsed.reason.toStdString();
    parsed.pupil.file = file;
    parsed.pupil.modified = modified;
    return parsed.pupil;
}

// Options with the first n answers right and the rest wrong (wrong: the key's neighbour).
std::string rightFirst(int n) {
    std::string options = kAllRight;
    // Moves the digit one option on and wraps within 1 to 4: '3' becomes '4', and '4' gives (3 +
    // 1) % 4 = 0, so '1'. The result therefore differs from the key and is still an option a pupil
    // could choose.
    for (int k = n; k < kQuestionCount; ++k)
        options[size_t(k)] = char('1' + (options[size_t(k)] - '1' + 1) % 4);
    return options;
}

QDateTime at(const char* time) {
    // The optional is dereferenced unchecked, so pass only text that ParseLessonEnd reads.
    return *ParseLessonEnd(QString::fromLatin1(time));
}

// The pointers lead into the given vector, which must outlive whatever is built from them and must
// not grow in the meantime.
std::vector<const PupilResult*> pointers(const std::vector<PupilResult>& results) {
    std::vector<const PupilResult*> all;
    for (const PupilResult& r : results)
        all.push_back(&r);
    return all;
}

TEST(Marks, ThresholdsAndTheirText) {
    struct Case {
        int percent;
        MarkThresholds thresholds;
        int mark;
    };
    // Both sides of each default limit are tried: 90 is a 5 and 89 a 4, 70 a 4 and 69 a 3, 50 a 3
    // and 49 a 2. In the last case the limit for a 3 is 0, so even 0% earns a 3.
    const Case cases[] = {
        {100, {}, 5},          {90, {}, 5},           {89, {}, 4},           {70, {}, 4},
        {69, {}, 3},           {50, {}, 3},           {49, {}, 2},           {0, {}, 2},
        {84, {85, 65, 45}, 4}, {85, {85, 65, 45}, 5}, {44, {85, 65, 45}, 2}, {0, {2, 1, 0}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkOf(c.percent, c.thresholds), c.mark)
            << c.percent << "% at " << FormatMarks(c.thresholds).toStdString();

    EXPECT_EQ(ParseMarks(QStringLiteral("85, 65 ,45")), (MarkThresholds{85, 65, 45}));
    EXPECT_EQ(ParseMarks(FormatMarks({})), MarkThresholds{});
    // In order: nothing, too few, too many, not a number, above 100, below 0, rising, two equal,
    // and the wrong separator. The three limits must fall strictly, and each refusal must give a
    // reason.
    for (const char* bad : {"", "90,70", "90,70,50,30", "90,70,x", "101,70,50", "90,70,-1",
                            "50,70,90", "90,70,70", "90;70;50"}) {
        // Declared inside the loop, so a reason left by an earlier case cannot satisfy the check
        // for this one.
        QString why;
        EXPECT_FALSE(ParseMarks(QString::fromLatin1(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
}

// The window's thresholds go to the user's settings file and come back in the next run; what
// does not read there gives the defaults.
TEST(Marks, RememberedInTheUsersSettings) {
    QTemporaryDir config;
    // Sends user-scope INI settings to the temporary folder, so the test neither reads nor
    // overwrites the real settings of whoever runs it. The path holds for the whole process, not
    // just for this test.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    EXPECT_EQ(StoredMarks(), MarkThresholds{});
    StoreMarks({80, 60, 40});
    EXPECT_EQ(StoredMarks(), (MarkThresholds{80, 60, 40}));
    const QString file = config.filePath(QStringLiteral("suvelar/suvelar-journal.ini"));
    ASSERT_TRUE(QFile::exists(file))
        << "stored where: " << QDir(config.path()).entryList().join(u' ').toStdString();
    {
        // The block matters: the QSettings destructor writes the change to disk before
        // StoredMarks() reads it below.
        QSettings edited(file, QSettings::IniFormat);
        // 70 before 90 breaks the falling order, so the defaults must come back and not the 80,
        // 60, 40 stored earlier.
        edited.setValue(QStringLiteral("marks/thresholds"), QStringLiteral("70,90,50"));
    }
    EXPECT_EQ(StoredMarks(), MarkThresholds{});
}

// One pupil in three files, typed three ways; a namesake in another class; files without a
// name, each its own.
TEST(Attempts, OnePupilManyFiles) {
    // The three files of one pupil are built so that each rule picks a different one: b.txt has
    // the most right answers (16), c.txt the latest time (10:40) and a.txt the earliest (10:05).
    const std::vector<PupilResult> results = {
        resultOf(QStringLiteral("Иванов Иван Иванович 10А"), rightFirst(9).c_str(),
                 QStringLiteral("a.txt"), at("2026-12-16 10:05")),
        resultOf(QStringLiteral("ИВАНОВ  Иван Иванович 10A"), rightFirst(16).c_str(),
                 QStringLiteral("b.txt"), at("2026-12-16 10:20")), // Latin A, double blank
        resultOf(QStringLiteral("иванов Иван Иванович 10 а"), rightFirst(12).c_str(),
                 QStringLiteral("c.txt"), at("2026-12-16 10:40")),
        resultOf(QStringLiteral("Иванов Иван Иванович 10Б"), kAllRight, QStringLiteral("d.txt"),
                 at("2026-12-16 10:10")),
        resultOf(QStringLiteral("   10А"), kAllRight, QStringLiteral("e.txt")),
        resultOf(QStringLiteral("   10А"), kAllRight, QStringLiteral("f.txt")),
    };
    struct Case {
        AttemptRule rule;
        QString counted; // the file that counts for Ivanov of 10А
    };
    for (const Case& c : {Case{AttemptRule::Best, QStringLiteral("b.txt")},
                          Case{AttemptRule::Last, QStringLiteral("c.txt")},
                          Case{AttemptRule::First, QStringLiteral("a.txt")}}) {
        SCOPED_TRACE(AttemptRuleName(c.rule).toStdString());
        EXPECT_EQ(ParseAttemptRule(AttemptRuleName(c.rule)), c.rule);
        const std::vector<Attempts> groups = GroupAttempts(pointers(results), c.rule);
        // The groups come in the order their first file appears: the three spellings of 10А
        // together, the namesake in 10Б, then the two nameless files. Those two have equal headers
        // and must still not be merged.
        ASSERT_EQ(groups.size(), 4u);
        ASSERT_EQ(groups[0].files.size(), 3u);
        EXPECT_EQ(groups[0].counted->file, c.counted);
        EXPECT_EQ(groups[1].counted->file, QStringLiteral("d.txt"));
        EXPECT_EQ(groups[2].files.size(), 1u);
        EXPECT_EQ(groups[3].files.size(), 1u);

        // The counts, average and marks take the pupil once.
        AnalysisSettings settings;
        settings.attempts = c.rule;
        const ClassAnalysis analysis = Analyze(pointers(results), settings);
        EXPECT_EQ(analysis.counted.size(), 4u);
        EXPECT_EQ(analysis.summary.pupils, 4);
        // Six files remain six here, while the pupils, the lines and the marks count four.
        EXPECT_EQ(analysis.files, 6);
        EXPECT_EQ(analysis.lines.size(), 4u);
        EXPECT_EQ(analysis.lines[0].attempts, 3);
        EXPECT_EQ(analysis.lines[0].result->file, c.counted);
        EXPECT_EQ(analysis.marks.total(), 4);
    }
    EXPECT_FALSE(ParseAttemptRule(QStringLiteral("all")));

    // Best of equals: the later file.
    const std::vector<PupilResult> equal = {
        resultOf(QStringLiteral("Ли Ан  9Б"), kAllRight, QStringLiteral("late.txt"),
                 at("2026-12-16 11:00")),
        resultOf(QStringLiteral("Ли Ан  9Б"), kAllRight, QStringLiteral("early.txt"),
                 at("2026-12-16 10:00")),
    };
    // Both files are all right, so only the time can decide. The later one is listed first, which
    // means that simply taking the last of the equals in list order would fail here.
    EXPECT_EQ(GroupAttempts(pointers(equal), AttemptRule::Best)[0].counted->file,
              QStringLiteral("late.txt"));

    // Every attempt shown: all files, the others marked as not counted.
    AnalysisSettings every;
    // The attempt rule is left at its default, under which b.txt counts, so a.txt and c.txt are
    // the two lines marked as not counted. The class remark on c.txt comes from its spelling "10
    // а" and stands before the attempt remark.
    every.everyAttempt = true;
    const ClassAnalysis all = Analyze(pointers(results), every);
    ASSERT_EQ(all.lines.size(), 6u);
    EXPECT_EQ(all.counted.size(), 4u);
    QStringList notCounted;
    for (const JournalLine& line : all.lines)
        if (!line.counted)
            notCounted << line.result->file + u':' + line.remarks.join(u';');
    EXPECT_EQ(notCounted,
              QStringList({QStringLiteral("a.txt:попытка не засчитана"),
                           QStringLiteral("c.txt:класс в файле: 10 а;попытка не засчитана")}));
}

TEST(Roster, ReadInEitherEncoding) {
    // One list mixes what a teacher's file may contain: a tab or a semicolon as separator, CRLF
    // and LF line ends, an empty line, blanks around the fields and a pupil without a class. Outer
    // blanks are dropped, but the one inside "10 Б" is kept.
    const QString list = QStringLiteral("Иванов Иван Иванович\t10А\r\n"
                                        "\r\n"
                                        "  Петрова Мария Ивановна ; 10 Б \r\n"
                                        "Ёжиков Семён\n");
    const std::vector<RosterEntry> expected = {
        {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("10А")},
        {QStringLiteral("Петрова Мария Ивановна"), QStringLiteral("10 Б")},
        {QStringLiteral("Ёжиков Семён"), QString()},
    };
    // The same list as UTF-8, as UTF-8 with a byte order mark, and as Windows-1251. The mark must
    // not end up in the first name, and the encoding has to be told from the bytes alone.
    for (const QByteArray& bytes : {list.toUtf8(), "\xEF\xBB\xBF" + list.toUtf8(),
                                    QByteArray::fromStdString(cp1251::encode(list))}) {
        const std::vector<RosterEntry> entries = ParseRoster(bytes);
        ASSERT_EQ(entries.size(), expected.size()) << bytes.left(20).toHex().toStdString();
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, expected[i].name);
            EXPECT_EQ(entries[i].schoolClass, expected[i].schoolClass);
        }
    }
    QString why;
    EXPECT_FALSE(ReadRoster(QStringLiteral("/nonexistent/list.txt"), &why));
    EXPECT_EQ(why, QStringLiteral("списка класса /nonexistent/list.txt нет"));
    // A folder exists but cannot be read as a list, so it needs a reason of its own, different
    // from that for a missing path.
    QTemporaryDir folder;
    EXPECT_FALSE(ReadRoster(folder.path(), &why));
    EXPECT_EQ(why, QStringLiteral("список класса %1 — не файл").arg(folder.path()));
}

// Who handed in, who did not, whose file is not on the list; the filter by class.
TEST(Roster, MissingAndUnlisted) {
    const std::vector<PupilResult> results = {
        resultOf(QStringLiteral("Иванов Иван Иванович 10А"), kAllRight, QStringLiteral("1.txt")),
        resultOf(QStringLiteral("ежиков семен  10А"), kAllRight, QStringLiteral("2.txt")),
        resultOf(QStringLiteral("Сидоров Сидор Сидорович 10А"), kAllRight, QStringLiteral("3.txt")),
        resultOf(QStringLiteral("Иванов Иван Иванович 10Б"), kAllRight, QStringLiteral("4.txt")),
    };
    AnalysisSettings settings;
    // Ёжиков has no class in the list and still matches the file typed "ежиков семен  10А",
    // despite the case, the ё and the double blank. Where the list does give a class it counts:
    // Иванов is listed in 10А, so his namesake's file from 10Б is not on the list.
    settings.roster = ParseRoster(QStringLiteral("Иванов Иван Иванович\t10А\n"
                                                 "Ёжиков Семён\n"
                                                 "Петрова Мария Ивановна;10а\n"
                                                 "Козлов Пётр;10Б\n")
                                      .toUtf8());
    struct Case {
        // No value and an empty string differ: the first switches the filter off, the second keeps
        // only pupils without a class.
        std::optional<QString> onlyClass; // none: every class
        QStringList lines;                // pupil: remarks
        int missing;
    };
    const Case cases[] = {
        {std::nullopt,
         {QStringLiteral("Иванов Иван Иванович 10А: "), QStringLiteral("ежиков семен  10А: "),
          QStringLiteral("Сидоров Сидор Сидорович 10А: нет в списке класса"),
          QStringLiteral("Иванов Иван Иванович 10Б: нет в списке класса"),
          QStringLiteral("Петрова Мария Ивановна 10а: не сдал"),
          QStringLiteral("Козлов Пётр 10Б: не сдал")},
         2},
        {QStringLiteral("10 A"), // as typed names compare: blank and Latin A
         {QStringLiteral("Иванов Иван Иванович 10А: "), QStringLiteral("ежиков семен  10А: "),
          QStringLiteral("Сидоров Сидор Сидорович 10А: нет в списке класса"),
          QStringLiteral("Петрова Мария Ивановна 10а: не сдал")},
         1},
        // Pupils without a class: none wrote a file, and the list's pupil without one is missing.
        {QString(), {QStringLiteral("Ёжиков Семён: не сдал")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlyClass.value_or(QStringLiteral("(all)")).toStdString());
        settings.onlyClass = c.onlyClass;
        const ClassAnalysis analysis = Analyze(pointers(results), settings);
        QStringList lines;
        // Pupil and remarks are joined into one string, so the comparison also fixes the order of
        // the lines: pupils with files first, then those who handed in nothing.
        for (const JournalLine& line : analysis.lines)
            lines << line.pupil + QStringLiteral(": ") + line.remarks.join(u';');
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(analysis.missing, c.missing);
        // The last line in each case is a missing pupil, who has no file behind the line. Code
        // that walks the lines must expect a null result there, with 0 for the mark.
        EXPECT_EQ(analysis.lines.back().mark, 0);
        EXPECT_EQ(analysis.lines.back().result, nullptr);
    }
}

TEST(ItemAnalysis, ChosenOptions) {
    // А1's key is 3: two chose it, two chose 2, one chose 4, one left it, one edited the box.
    std::vector<PupilResult> results;
    // Six pupils differ only in the first question; kAllRight + 1 skips its option and leaves the
    // rest right. The running number keeps their names distinct.
    for (const char* first : {"3", "3", "2", "2", "4", " "})
        results.push_back(resultOf(QStringLiteral("Уч %1 9А").arg(results.size()),
                                   (std::string(first) + (kAllRight + 1)).c_str()));
    PupilResult edited = resultOf(QStringLiteral("Уч edited 9А"), kAllRight);
    // An answer that is no option from 1 to 4 goes into `other`, apart from the unanswered ones in
    // `none`.
    edited.answers[0] = QStringLiteral("=1+2");
    results.push_back(edited);
    // А2's key is 1: wrong answers tied between 3 and 4.
    results[0].answers[1] = QStringLiteral("3");
    results[1].answers[1] = QStringLiteral("4");

    const auto items = AnalyzeItems(pointers(results));
    const QuestionItem& first = items[0];
    EXPECT_EQ(first.key, 3);
    // Index 0 stands for option 1. With one unanswered and one edited box the counts add up to the
    // seven pupils: 0 + 2 + 2 + 1 + 1 + 1.
    EXPECT_EQ(first.chose, (std::array<int, 4>{0, 2, 2, 1}));
    EXPECT_EQ(first.none, 1);
    EXPECT_EQ(first.other, 1);
    EXPECT_EQ(first.likeliestWrong(), std::vector<int>({2}));
    // The 29 is the share of right answers in percent, 2 of 7 or 28.6 rounded, and the final 2 is
    // the likeliest wrong option. The share is taken over all seven pupils, including the one who
    // left the question blank.
    EXPECT_EQ(ItemRow(first),
              QStringList({QStringLiteral("А1"), QStringLiteral("3"), QStringLiteral("0"),
                           QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1"),
                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("29"),
                           QStringLiteral("2")}));
    // One pupil chose 3 and one chose 4, so both are named, in rising order.
    EXPECT_EQ(LikeliestWrongText(items[1]), QStringLiteral("3, 4"));
    EXPECT_EQ(LikeliestWrongText(items[2]), QStringLiteral("—")); // all right
    EXPECT_DOUBLE_EQ(items[2].rightShare(), 1);
    EXPECT_EQ(ItemRow(items[0]).size(), ItemColumns().size());
}

// Files changed after the lesson's end are marked; the time as written in the outputs.
TEST(LessonEnd, LateFilesMarked) {
    // The first file changed exactly at the end of the lesson and is in time; one second more
    // makes the second late. The third has no known time and must not be marked.
    const std::vector<PupilResult> results = {
        resultOf(QStringLiteral("А Б В 9А"), kAllRight, QStringLiteral("in time.txt"),
                 at("2026-12-16 10:45")),
        resultOf(QStringLiteral("Г Д Е 9А"), kAllRight, QStringLiteral("late.txt"),
                 at("2026-12-16 10:45:01")),
        resultOf(QStringLiteral("Ж З И 9А"), kAllRight, QStringLiteral("unknown.txt")),
    };
    AnalysisSettings settings;
    for (const char* text :
         {"2026-12-16 10:45", " 2026-12-16  10:45 ", "16.12.2026 10:45", "2026-12-16 10:45:00"})
        EXPECT_EQ(ParseLessonEnd(QString::fromLatin1(text)), at("2026-12-16 10:45")) << text;
    // A time or a date alone is not enough, and month 13 is refused. The last text is Cyrillic,
    // hence fromUtf8 here where the loop above can use fromLatin1.
    for (const char* bad : {"", "10:45", "2026-12-16", "2026-13-16 10:45", "вчера"})
        EXPECT_FALSE(ParseLessonEnd(QString::fromUtf8(bad))) << bad;

    settings.lessonEnd = at("2026-12-16 10:45");
    const ClassAnalysis analysis = Analyze(pointers(results), settings);
    ASSERT_EQ(analysis.lines.size(), 3u);
    EXPECT_FALSE(analysis.lines[0].late);
    EXPECT_TRUE(analysis.lines[1].late);
    EXPECT_EQ(analysis.lines[1].remarks, QStringList(QStringLiteral("изменён после конца урока")));
    EXPECT_FALSE(analysis.lines[2].late);
    EXPECT_EQ(analysis.late, 1);
    const QStringList row = JournalRow(analysis.lines[1]);
    EXPECT_EQ(row.size(), JournalColumns().size());
    EXPECT_EQ(row.last(), QStringLiteral("2026-12-16 10:45:01"));
    // An unknown time leaves the cell empty, while the row above shows the seconds, without which
    // 10:45:01 would look in time.
    EXPECT_EQ(JournalRow(analysis.lines[2]).last(), QString());
}

// The classes' totals and the line that sums the class up.
TEST(ClassTotals, PerClassAndInALine) {
    const std::vector<PupilResult> results = {
        resultOf(QStringLiteral("А Б В 10А"), kAllRight),              // 100: 5
        resultOf(QStringLiteral("Г Д Е 10А"), rightFirst(13).c_str()), // 72: 4
        resultOf(QStringLiteral("Ж З И 10а"), rightFirst(5).c_str()),  // 28: 2
        resultOf(QStringLiteral("К Л М 10Б"), rightFirst(9).c_str()),  // 50: 3
    };
    AnalysisSettings settings;
    // Р С Т has no class, so he adds to the missing of the whole list but to neither class. None
    // of the four pupils with files is listed, which gives the 4 in the summary line.
    settings.roster = ParseRoster(QByteArrayLiteral("Н О П;10Б\nР С Т\n"));
    const ClassAnalysis analysis = Analyze(pointers(results), settings);
    ASSERT_EQ(analysis.classes.size(), 2u);
    // 10А and 10а are one class under its first spelling. The averages are (100 + 72 + 28) / 3 =
    // 66,7 and (5 + 4 + 2) / 3 = 3,7, written with a decimal comma; the last four cells count the
    // marks from 5 down to 2.
    EXPECT_EQ(ClassRow(analysis.classes[0]),
              QStringList({QStringLiteral("10А"), QStringLiteral("3"), QStringLiteral("3"),
                           QStringLiteral("0"), QStringLiteral("66,7"), QStringLiteral("3,7"),
                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                           QStringLiteral("1")}));
    EXPECT_EQ(ClassRow(analysis.classes[1])[3], QStringLiteral("1"));
    EXPECT_EQ(ClassesTitle(analysis), QStringLiteral("Классы 10А, 10Б"));
    // The average mark is taken over the four pupils who handed in, (5 + 4 + 2 + 3) / 4 = 3,5; the
    // two missing ones do not lower it.
    EXPECT_EQ(AnalysisSummaryLine(analysis),
              QStringLiteral("Учеников: 4, не сдали: 2, нет в списке: 4, оценки: «5» 1, «4» 1, "
                             "«3» 1, «2» 1, средняя оценка 3,5"));
}

} // namespace
