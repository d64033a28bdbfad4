// A results file read back: what the quiz's writer lays out, as saved and as edited or damaged
// afterwards, and random bytes.
#include "EngineSupport.h"
#include "ResultsFiles.h"

#include "Cp1251.h"
#include "Journal.h"
#include "ResultsFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// Line n (1-based) of the bytes replaced by the text in Windows-1251.
QByteArray withLine(QByteArray bytes, int n, const QString& text) {
    // Splitting at '\n' alone leaves the '\r' of each CRLF at the end of its piece, so the new
    // line needs a '\r' of its own and the join restores the rest byte for byte. n must name an
    // existing line.
    QList<QByteArray> lines = bytes.split('\n');
    lines[n - 1] = QByteArray::fromStdString(cp1251::encode(text)) + '\r';
    return lines.join('\n');
}

QByteArray withoutLine(QByteArray bytes, int n) {
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeAt(n - 1);
    return lines.join('\n');
}

TEST(JournalParse, ReadsWhatTheQuizWrote) {
    const ParsedResults parsed = ParseResults(savedByQuiz(kIvanov));
    ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
    const PupilResult& p = parsed.pupil;
    EXPECT_EQ(p.pupil, QStringLiteral("Иванов Иван Иванович 10А"));
    EXPECT_EQ(p.schoolClass, QStringLiteral("10А"));
    // The arrays count from 0 and the questions from 1: answers[1] belongs to А2, keyShown[4] to
    // А5.
    EXPECT_EQ(p.answers[1], QStringLiteral("2"));
    EXPECT_EQ(p.keyShown[4], QStringLiteral("2"));
    EXPECT_EQ(p.correct, 16);
    EXPECT_EQ(p.percent, PercentOf(16));
    // The percentage as text from the file is kept apart from the one worked out from the answers.
    // Here both are 89 (16 of 18 is 88.9), so there is no remark about it.
    EXPECT_EQ(p.percentInFile, QStringLiteral("89"));
    EXPECT_TRUE(p.remarks.isEmpty()) << p.remarks.join(u'|').toStdString();
}

// What each pass and edit of the boxes gives: the pupil, class, count and the remarks.
TEST(JournalParse, PassesAndEditedBoxes) {
    struct Case {
        const char* name;
        Pass pass;
        // Box numbers run from 1 along the rows: 2k-1 is the pupil's answer to question k and 2k
        // the correct answer shown beside it. So box 35 is the answer to А18 and box 8 the correct
        // answer of А4.
        std::vector<std::pair<int, QString>> edits;
        QString pupil, schoolClass;
        int correct;
        QStringList remarks;
    };
    // The count does not follow the correct answers shown in the file. In kIvanov А2 and А5 are
    // wrong, which makes 16 of 18. Changing А5's shown answer to the pupil's 4 leaves 16 and adds
    // a remark; erasing А4's costs nothing, so in that case only А1 brings the count down to 15.
    // Box 3 set to 1 puts А2 right: 17 of 18 is 94, while the file still says 89.
    const std::vector<Case> cases = {
        {"all right",
         {{QStringLiteral("Ли"), QStringLiteral("Ан"), QString(), QStringLiteral("9Б")}, kAllRight},
         {},
         QStringLiteral("Ли Ан  9Б"),
         QStringLiteral("9Б"),
         18,
         {}},
        {"ended before any answer, no names",
         {{}, "                  "},
         {},
         QStringLiteral("   "),
         QString(),
         0,
         {}},
        {"ended after three answers",
         {{}, "311               "},
         {},
         QStringLiteral("   "),
         QString(),
         3,
         {}},
        {"a class typed with a blank after its number",
         {{QStringLiteral("Сидорова"), QStringLiteral("Анна"), QString(), QStringLiteral("11 Б")},
          kAllRight},
         {},
         QStringLiteral("Сидорова Анна  11 Б"),
         QStringLiteral("11 Б"),
         18,
         {}},
        {"a wrong answer made right by hand",
         kIvanov,
         {{3, QStringLiteral("1")}},
         QStringLiteral("Иванов Иван Иванович 10А"),
         QStringLiteral("10А"),
         17,
         {QStringLiteral("процент в файле 89, по ответам 94")}},
        {"answer not a digit, correct box erased",
         kIvanov,
         {{1, QStringLiteral("=1+2")}, {8, QString()}},
         QStringLiteral("Иванов Иван Иванович 10А"),
         QStringLiteral("10А"),
         15,
         {QStringLiteral("А1: ответ «=1+2» — не цифра от 1 до 4"),
          QStringLiteral("А4: правильный ответ стёрт"),
          QStringLiteral("процент в файле 89, по ответам 83")}},
        {"an unanswered question filled in by hand",
         {{}, "31                "},
         {{5, QStringLiteral("1")}, {6, QStringLiteral("1")}},
         QStringLiteral("   "),
         QString(),
         3,
         {QStringLiteral("процент в файле 11, по ответам 17")}},
        {"an answer erased",
         kIvanov,
         {{35, QString()}},
         QStringLiteral("Иванов Иван Иванович 10А"),
         QStringLiteral("10А"),
         15,
         {QStringLiteral("А18: ответ стёрт"), QStringLiteral("процент в файле 89, по ответам 83")}},
        {"the key changed to the pupil's answer",
         kIvanov,
         {{10, QStringLiteral("4")}},
         QStringLiteral("Иванов Иван Иванович 10А"),
         QStringLiteral("10А"),
         16,
         {QStringLiteral("А5: правильный ответ «4» вместо 2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedResults parsed = ParseResults(savedByQuiz(c.pass, c.edits));
        // A file that is not read ends the whole test here, since the checks below need a pupil;
        // they themselves let the later cases run on.
        ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
        EXPECT_EQ(parsed.pupil.pupil, c.pupil);
        EXPECT_EQ(parsed.pupil.schoolClass, c.schoolClass);
        EXPECT_EQ(parsed.pupil.correct, c.correct);
        // This is the percentage by the answers, so in the edited cases it differs from the one
        // written in the file.
        EXPECT_EQ(parsed.pupil.percent, PercentOf(c.correct));
        // The lists are compared whole: an extra remark, a missing one or another order fails.
        // Remarks on questions come first, in question order, then the one on the percentage.
        EXPECT_EQ(parsed.pupil.remarks, c.remarks);
    }
}

// A saved file edited, re-saved or damaged afterwards: read (with the remarks that say how it
// was changed), or skipped with the reason.
TEST(JournalParse, FilesChangedAfterSaving) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QByteArray lf = saved;
    lf.replace("\r\n", "\n");
    QList<QByteArray> lines = saved.split('\n');
    // Pieces 0, 2, 4 and so on lose their '\r', so odd lines end in LF and even ones keep CRLF. A
    // piece without a '\r' is left as it is.
    for (qsizetype n = 0; n < lines.size(); n += 2)
        lines[n].chop(lines[n].endsWith('\r') ? 1 : 0);
    const QByteArray mixed = lines.join('\n');
    // The same text in other bytes: the CRLF line ends stay, so only the encoding differs from the
    // saved file.
    const QByteArray utf8 = cp1251::decode(saved.toStdString()).toUtf8();
    const QString resaved = QStringLiteral("сохранён заново в UTF-8");
    const QString blanks = QStringLiteral("пробелы в конце строк");
    const QString blankLines = QStringLiteral("пустые строки в конце файла");
    QByteArray spaced = withLine(saved, 1, QStringLiteral("Иванов Иван Иванович 10А класс  "));
    spaced = withLine(spaced, 25, QStringLiteral(" Процент выполнения 89%\t"));
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;      // empty: read
        QStringList remarks; // when read
    };
    // A blank line is forgiven only after the 25th; elsewhere it changes the line count or the
    // place of a row, and the file is skipped. In the case with "\n  \n\n" three lines follow the
    // last one, and the middle one holds two blanks, so both remarks are due.
    const std::vector<Case> cases = {
        {"plain LF line ends", lf, {}, {}},
        {"no final line end", saved.chopped(2), {}, {}},
        {"mixed line ends", mixed, {}, {}},
        {"saved again as UTF-8", utf8, {}, {resaved}},
        {"saved again as UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, {}, {resaved}},
        {"blanks after lines 1 and 25", spaced, {}, {blanks}},
        {"a blank line 2", withLine(saved, 2, QStringLiteral("  ")), {}, {blanks}},
        {"an empty line after the last", saved + "\r\n", {}, {blankLines}},
        {"UTF-8, blank lines and blanks after the last",
         utf8 + "\n  \n\n",
         {},
         {resaved, blanks, blankLines}},
        {"empty", {}, QStringLiteral("пустой"), {}},
        {"a line dropped", withoutLine(saved, 12), QStringLiteral("строк 24, а не 25"), {}},
        {"a line of text added", saved + "Конец\r\n", QStringLiteral("строк 26, а не 25"), {}},
        {"no class word",
         withLine(saved, 1, QStringLiteral("Иванов Иван")),
         QStringLiteral("строка 1 не кончается словом «класс»"),
         {}},
        {"text on line 2",
         withLine(saved, 2, QStringLiteral("x")),
         QStringLiteral("строка 2 не пустая"),
         {}},
        {"a short dash line",
         withLine(saved, 24, QString(48, u'-')),
         QStringLiteral("строка 24 — не черта таблицы"),
         {}},
        {"another heading",
         withLine(saved, 4, QStringLiteral("|  № вопроса  |  Ответ  |")),
         QStringLiteral("строка 4 — не заголовок таблицы"),
         {}},
        {"a row's label with a Latin A",
         withLine(saved, 12, QStringLiteral("|      A7     |      1      |         1         |")),
         QStringLiteral("строка 12 — не строка вопроса А7"),
         {}},
        {"rows out of order",
         withLine(saved, 6, ResultsRow(2, QStringLiteral("1"), QStringLiteral("1"))),
         QStringLiteral("строка 6 — не строка вопроса А1"),
         {}},
        {"a row without its middle bar",
         withLine(saved, 23,
                  QStringLiteral("|      А18    |      3                   3         |")),
         QStringLiteral("строка 23 — не строка вопроса А18"),
         {}},
        {"a percentage that is no number",
         withLine(saved, 25, QStringLiteral(" Процент выполнения много%")),
         QStringLiteral("строка 25 — не процент выполнения"),
         {}},
        {"no percent sign",
         withLine(saved, 25, QStringLiteral(" Процент выполнения 89")),
         QStringLiteral("строка 25 — не процент выполнения"),
         {}},
        {"a text that is no results file, in UTF-8",
         "Список класса\nИванов\n",
         QStringLiteral("строк 2, а не 25"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedResults parsed = ParseResults(c.bytes);
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
            EXPECT_EQ(parsed.pupil.pupil, QStringLiteral("Иванов Иван Иванович 10А"));
            EXPECT_EQ(parsed.pupil.correct, 16);
            EXPECT_EQ(parsed.pupil.answers[17], QStringLiteral("3"));
            EXPECT_EQ(parsed.pupil.remarks, c.remarks);
        } else {
            // The reason is checked in full, with the line number it gives, so a file skipped for
            // some other reason fails too. Remarks are not looked at for skipped files.
            EXPECT_EQ(parsed.reason, QStringLiteral("не файл результатов: ") + c.reason);
        }
    }
}

// The class is what the teacher typed in the class field, as far as line 1 shows it.
TEST(SchoolClassOf, LastWordWithItsNumber) {
    struct Case {
        const char16_t* pupil;
        const char16_t* schoolClass;
    };
    // The four fields are joined by single blanks, so an empty third one leaves two in a row
    // before the class. A number counts as part of the class only from 1 to 11, in bare digits,
    // and only the nearest one: "10 11 Б" gives "11 Б". A blank must come before a class that is a
    // number alone: "5" gives nothing, " 5" gives "5".
    const Case cases[] = {
        {u"Иванов Иван Иванович 10А", u"10А"},
        {u"Сидорова Анна  11 Б", u"11 Б"},
        {u"Петров Пётр  1 а", u"1 а"},
        {u"Ли Ан Бо 12 Б", u"Б"}, // no 12th year
        {u"Ли Ан Бо 0 Б", u"Б"},
        {u"Ли Ан 10 11 Б", u"11 Б"},
        {u"Ли Ан Бо +5 Б", u"Б"},
        {u"Ли Ан Бо 9B", u"9B"},
        {u"Ли Ан Бо 11 ", u""}, // the class field left empty
        {u"   ", u""},
        {u"Одно", u""},
        {u"5", u""},
        // Line 1 with no name before the class.
        {u" 5", u"5"},
        {u"  5", u"5"},
        {u" 5 А", u"5 А"},
        {u"11 Б", u"11 Б"},
        {u" 11", u"11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchoolClassOf(QString::fromUtf16(c.pupil)), QString::fromUtf16(c.schoolClass))
            << QString::fromUtf16(c.pupil).toStdString();
}

// Whatever the bytes, the parser answers; what it reads back is what the bytes say, line for
// line. Random bytes and random damage to a real file; SUVELAR_JOURNAL_SEED replays a run.
TEST(JournalParse, AnyBytes) {
    const QByteArray saved = savedByQuiz(kIvanov);
    // Whether the variable is set is asked separately, so that 0 can be chosen as a seed; a value
    // that is no number also gives 0.
    const unsigned seed = qEnvironmentVariableIsSet("SUVELAR_JOURNAL_SEED")
                              ? qEnvironmentVariableIntValue("SUVELAR_JOURNAL_SEED")
                              : 20261216u;
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must be at least 1. A seed repeats a run only with the same build:
    // the distribution's method is left to the library, and the order of two calls within one
    // argument list to the compiler.
    auto below = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    int read = 0;
    for (int run = 0; run < 20000; ++run) {
        QByteArray bytes;
        // Every fourth run takes up to 1999 random bytes. The others put one to three changes into
        // a real file, which keeps enough of them readable.
        if (run % 4 == 0) {
            bytes.resize(below(2000));
            for (char& b : bytes)
                b = char(below(256));
        } else {
            bytes = saved;
            // A removal can empty the array, and below() cannot choose a place among no bytes,
            // hence the second condition.
            for (int change = 1 + below(3); change > 0 && !bytes.isEmpty(); --change) {
                const int at = below(int(bytes.size()));
                switch (below(4)) {
                case 0:
                    bytes[at] = char(below(256));
                    break;
                case 1:
                    bytes.remove(at, 1 + below(8));
                    break;
                case 2:
                    // One to three copies of a character the layout itself is built from: a line
                    // end's half, a blank or a bar.
                    bytes.insert(at, QByteArray(1 + below(3), "\r\n |"[below(4)]));
                    break;
                default:
                    // Up to 59 bytes of the undamaged file, put in anywhere, can repeat parts of
                    // rows or whole lines.
                    bytes.insert(at, saved.mid(below(int(saved.size())), below(60)));
                    break;
                }
            }
        }
        const ParsedResults parsed = ParseResults(bytes);
        if (!parsed.ok())
            continue;
        ++read;
        // Written again by the quiz's layout, the lines are those of the input, but for blanks
        // at the ends of lines and blank lines after the last, which the remarks name.
        const PupilResult& p = parsed.pupil;
        // Five lines here, 18 rows and two closing lines make 25. The answers, shown correct
        // answers and percentage go back as read, not as worked out, or edited values would not
        // match the input.
        QStringList lines = {p.pupil + ResultsHeaderEnd(), QString(), ResultsDashLine(),
                             ResultsHeading(), ResultsDashLine()};
        for (int k = 1; k <= kQuestionCount; ++k)
            lines << ResultsRow(k, p.answers[size_t(k - 1)], p.keyShown[size_t(k - 1)]);
        lines << ResultsDashLine() << ResultsPercentStart() + p.percentInFile + u'%';
        QString input =
            p.remarks.contains(QStringLiteral("сохранён заново в UTF-8"))
                ? QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes)
                : cp1251::decode(bytes.toStdString());
        input.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Without this the final line end would give an empty 26th piece, wrongly counted as a
        // blank line after the last.
        if (input.endsWith(u'\n'))
            input.chop(1);
        QStringList inputLines = input.split(u'\n');
        bool blanks = false;
        for (QString& line : inputLines) {
            const QString kept =
                QString(line).remove(QRegularExpression(QStringLiteral("[ \t]+$")));
            blanks = blanks || kept != line;
            line = kept;
        }
        bool blankLines = false;
        // This comes after the trimming, so a line of blanks alone counts as empty too. Lines up
        // to the 25th are never dropped.
        while (inputLines.size() > kResultsLineCount && inputLines.back().isEmpty()) {
            inputLines.removeLast();
            blankLines = true;
        }
        ASSERT_EQ(lines, inputLines) << "seed " << seed << ", run " << run;
        // Compared both ways: a remark without blanks in the input fails just as blanks without
        // the remark do.
        EXPECT_EQ(p.remarks.contains(QStringLiteral("пробелы в конце строк")), blanks)
            << "seed " << seed << ", run " << run;
        EXPECT_EQ(p.remarks.contains(QStringLiteral("пустые строки в конце файла")), blankLines)
            << "seed " << seed << ", run " << run;
    }
    // The damage must leave some files readable, or the check above proves nothing.
    EXPECT_GT(read, 200) << "seed " << seed;
}

} // namespace
