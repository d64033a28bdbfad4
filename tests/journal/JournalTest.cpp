// The teacher's journal: results files made by the quiz's own writer, as saved and as edited or
// damaged afterwards; random bytes; the CSV of a small class; the command line; the window.
#include "JournalRun.h"
#include "QuizFixture.h"
#include "TestSupport.h"

#include "Analysis.h"
#include "AnswerChart.h"
#include "Application.h"
#include "Cp1251.h"
#include "HookGate.h"
#include "Journal.h"
#include "JournalWindow.h"
#include "Order.h"
#include "ResultsFormat.h"
#include "SettingsBar.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <climits>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The options a pupil chose, one digit a question; a blank is a question left unanswered
// (the test ended early there).
struct Pass {
    QString names[4];
    const char* options;
};

// The file the quiz writes after that pass, with the boxes then edited as given
// (box number, text) before saving.
QByteArray savedByQuiz(const Pass& pass, const std::vector<std::pair<int, QString>>& edits = {}) {
    Surname = pass.names[0];
    FirstName = pass.names[1];
    Patronymic = pass.names[2];
    SchoolClass = pass.names[3];
    for (int k = 1; k <= kQuestionCount && pass.options[k - 1] != ' '; ++k)
        Form2->AnswerQuestion(k, pass.options[k - 1] - '0');
    Form2->FinishTest();
    for (const auto& [box, text] : edits)
        Form1->Edit[size_t(box)]->setText(text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Результат.txt"));
    Form1->SaveResults(path);
    return readFile(path);
}

const Pass kIvanov = {{QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
                       QStringLiteral("10А")},
                      "321244131332442413"}; // 16 right: А2 and А5 wrong
const char* const kAllRight = "311224131332442413";

// Line n (1-based) of the bytes replaced by the text in Windows-1251.
QByteArray withLine(QByteArray bytes, int n, const QString& text) {
    QList<QByteArray> lines = bytes.split('\n');
    lines[n - 1] = QByteArray::fromStdString(cp1251::encode(text)) + '\r';
    return lines.join('\n');
}

QByteArray withoutLine(QByteArray bytes, int n) {
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeAt(n - 1);
    return lines.join('\n');
}

class JournalParse : public QuizFixture {};

TEST_F(JournalParse, ReadsWhatTheQuizWrote) {
    const ParsedResults parsed = ParseResults(savedByQuiz(kIvanov));
    ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
    const PupilResult& p = parsed.pupil;
    EXPECT_EQ(p.pupil, QStringLiteral("Иванов Иван Иванович 10А"));
    EXPECT_EQ(p.schoolClass, QStringLiteral("10А"));
    EXPECT_EQ(p.answers[1], QStringLiteral("2"));
    EXPECT_EQ(p.keyShown[4], QStringLiteral("2"));
    EXPECT_EQ(p.correct, CorrectCount);
    EXPECT_EQ(p.percent, Percent);
    EXPECT_EQ(p.percentInFile, QString::number(Percent));
    EXPECT_TRUE(p.remarks.isEmpty()) << p.remarks.join(u'|').toStdString();
}

// What each pass and edit of the boxes gives: the pupil, class, count and the remarks.
TEST_F(JournalParse, PassesAndEditedBoxes) {
    struct Case {
        const char* name;
        Pass pass;
        std::vector<std::pair<int, QString>> edits;
        QString pupil, schoolClass;
        int correct;
        QStringList remarks;
    };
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
        TearDown();
        SetUp();
        const ParsedResults parsed = ParseResults(savedByQuiz(c.pass, c.edits));
        ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
        EXPECT_EQ(parsed.pupil.pupil, c.pupil);
        EXPECT_EQ(parsed.pupil.schoolClass, c.schoolClass);
        EXPECT_EQ(parsed.pupil.correct, c.correct);
        EXPECT_EQ(parsed.pupil.percent, PercentOf(c.correct));
        EXPECT_EQ(parsed.pupil.remarks, c.remarks);
    }
}

// A saved file edited, re-saved or damaged afterwards: read (with the remarks that say how it
// was changed), or skipped with the reason.
TEST_F(JournalParse, FilesChangedAfterSaving) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QByteArray lf = saved;
    lf.replace("\r\n", "\n");
    QList<QByteArray> lines = saved.split('\n');
    for (qsizetype n = 0; n < lines.size(); n += 2)
        lines[n].chop(lines[n].endsWith('\r') ? 1 : 0);
    const QByteArray mixed = lines.join('\n');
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
TEST_F(JournalParse, AnyBytes) {
    const QByteArray saved = savedByQuiz(kIvanov);
    const unsigned seed = qEnvironmentVariableIsSet("SUVELAR_JOURNAL_SEED")
                              ? qEnvironmentVariableIntValue("SUVELAR_JOURNAL_SEED")
                              : 20261216u;
    std::mt19937 rng(seed);
    auto below = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    int read = 0;
    for (int run = 0; run < 20000; ++run) {
        QByteArray bytes;
        if (run % 4 == 0) {
            bytes.resize(below(2000));
            for (char& b : bytes)
                b = char(below(256));
        } else {
            bytes = saved;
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
                    bytes.insert(at, QByteArray(1 + below(3), "\r\n |"[below(4)]));
                    break;
                default:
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
        while (inputLines.size() > kResultsLineCount && inputLines.back().isEmpty()) {
            inputLines.removeLast();
            blankLines = true;
        }
        ASSERT_EQ(lines, inputLines) << "seed " << seed << ", run " << run;
        EXPECT_EQ(p.remarks.contains(QStringLiteral("пробелы в конце строк")), blanks)
            << "seed " << seed << ", run " << run;
        EXPECT_EQ(p.remarks.contains(QStringLiteral("пустые строки в конце файла")), blankLines)
            << "seed " << seed << ", run " << run;
    }
    // The damage must leave some files readable, or the check above proves nothing.
    EXPECT_GT(read, 200) << "seed " << seed;
}

QStringList relative(const QString& root, const std::vector<SkippedFile>& skipped) {
    QStringList out;
    for (const SkippedFile& s : skipped)
        out << QDir(root).relativeFilePath(s.file) + QStringLiteral(": ") + s.reason;
    return out;
}

QStringList readFiles(const QString& root, const Journal& journal) {
    QStringList out;
    for (const PupilResult& p : journal.pupils)
        out << QDir(root).relativeFilePath(p.file);
    out.sort();
    return out;
}

// Folders nested beyond the longest path the system opens, a pupil's file at the bottom;
// returns the first folder whose path is too long.
QString nestTooDeep(const QString& root) {
    QDir().mkpath(root);
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    QString path = root;
    QString first;
    while (path.toUtf8().size() < PATH_MAX + 100 && fd >= 0) {
        ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += QStringLiteral("/d");
        if (first.isEmpty() && path.toUtf8().size() >= PATH_MAX)
            first = path;
    }
    EXPECT_GE(fd, 0);
    const int file = ::openat(fd, "Иванов.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    ::close(file);
    ::close(fd);
    return first;
}

// A folder as a teacher gets it: subfolders, other files, names the quiz gives to a name typed
// without an extension, a link, a pipe, a huge file, a path too long to open.
TEST_F(JournalParse, ReadsEveryPupilInAFolderAndListsWhatItCannot) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/10А/Иванов.txt"), saved);
    writeFile(root + QStringLiteral("/10А/deep/Копия.TEXT"), saved);
    writeFile(root + QStringLiteral("/9А/Абрамов"), saved);      // typed without extension
    writeFile(root + QStringLiteral("/9А/Петров П.П"), saved);   // a dot in the name
    writeFile(root + QStringLiteral("/9А/Сидоров.res"), saved);  // an extension of its own
    writeFile(root + QStringLiteral("/9А/.Скрытый.txt"), saved); // hidden: left alone
    writeFile(root + QStringLiteral("/9А/.trash/Удалён.txt"), saved);
    writeFile(root + QStringLiteral("/notes.doc"), saved);                  // named below as well
    writeFile(root + QStringLiteral("/photo.jpg"), "\xFF\xD8\xFF\xE0JFIF"); // passed over
    writeFile(root + QStringLiteral("/readme.txt"), "hello\n");
    writeFile(root + QStringLiteral("/Список"), "Иванов\nПетров\n");
    writeFile(root + QStringLiteral("/big.txt"), saved + QByteArray(kMaxResultsFileSize, ' '));
    writeFile(root + QStringLiteral("/big.bin"), QByteArray(kMaxResultsFileSize + 1, 'x'));
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/secret.txt"), saved);
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.txt"),
                            root + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/linked folder")));
    // A pipe that nothing writes to: opening it for reading must not wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const QString tooDeep = nestTooDeep(root + QStringLiteral("/nested"));
    const QString missing = root + QStringLiteral("/нет.txt");
    const QString named = root + QStringLiteral("/notes.doc");

    const Journal journal = ReadJournal({root, named, missing});
    // A file named is read whatever its name, and once though met in the folder too.
    EXPECT_EQ(readFiles(root, journal),
              QStringList({QStringLiteral("10А/deep/Копия.TEXT"), QStringLiteral("10А/Иванов.txt"),
                           QStringLiteral("9А/Абрамов"), QStringLiteral("9А/Петров П.П"),
                           QStringLiteral("9А/Сидоров.res"), QStringLiteral("notes.doc")}));
    const QStringList skipped = relative(root, journal.skipped);
    EXPECT_EQ(skipped, QStringList({
                           QStringLiteral("big.txt: больше 64 КБ, не читается"),
                           QStringLiteral("link.txt: символическая ссылка, не открывается"),
                           QStringLiteral("linked folder: символическая ссылка, не открывается"),
                           QDir(root).relativeFilePath(tooDeep) +
                               QStringLiteral(": папка не открывается: слишком длинный путь"),
                           QStringLiteral("pipe.txt: не обычный файл"),
                           QStringLiteral("readme.txt: не файл результатов: строк 1, а не 25"),
                           QStringLiteral("Список: не файл результатов: строк 2, а не 25"),
                           QStringLiteral("нет.txt: нет такого файла или папки"),
                       }));
    // Deeper than QDir removes.
    QProcess::execute(QStringLiteral("rm"),
                      {QStringLiteral("-rf"), root + QStringLiteral("/nested")});
}

// A pipe named for reading that no one writes into: listed at once, not waited on.
TEST(ReadJournal, NamedPipeIsNotWaitedOn) {
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("канал.txt")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    auto reading =
        std::async(std::launch::async, [&] { return ReadJournal({QFile::decodeName(pipe)}); });
    const bool waited = reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout;
    // A reading stuck in open is let go by a writer that leaves at once: it then reads the end.
    while (reading.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
        if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
    const Journal journal = reading.get();
    EXPECT_FALSE(waited) << "the reading waited for a writer";
    ASSERT_EQ(journal.skipped.size(), size_t(1));
    EXPECT_EQ(journal.skipped[0].reason, QStringLiteral("не обычный файл"));
}

// A file that goes between the listing of its folder and its reading is named, not lost; a
// cancel stops the walk itself.
TEST_F(JournalParse, FilesThatVanishAndCancel) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    constexpr int kFiles = 400;
    for (int n = 0; n < kFiles; ++n)
        writeFile(dir.filePath(QStringLiteral("%1.txt").arg(n)), saved);
    // Files are read several at a time: those not yet read when the first is reported go.
    const Journal journal = ReadJournal({dir.path()}, [&](int done, int) {
        if (done == 1)
            for (int n = 0; n < kFiles; ++n)
                QFile::remove(dir.filePath(QStringLiteral("%1.txt").arg(n)));
    });
    EXPECT_EQ(journal.pupils.size() + journal.skipped.size(), size_t(kFiles));
    for (const SkippedFile& s : journal.skipped)
        EXPECT_EQ(s.reason, QStringLiteral("исчез, пока папка читалась"));

    for (int n = 0; n < 50; ++n)
        writeFile(dir.filePath(QStringLiteral("sub%1/x.txt").arg(n)), saved);
    const std::atomic_bool cancel{true};
    const Journal cancelled = ReadJournal({dir.path()}, {}, &cancel);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.examined.empty()); // the walk did not go on
    EXPECT_TRUE(cancelled.pupils.empty());
    EXPECT_TRUE(cancelled.skipped.empty());
}

// Read again with the earlier reading, a folder costs only what changed: a file whose size and
// time stayed is not read (its bytes swapped behind the journal's back still show the old
// pupil), a new, changed or vanished file is taken in, and a file still being written waits.
TEST_F(JournalParse, ReadingAgainReadsOnlyWhatChanged) {
    const QByteArray ivanov = savedByQuiz(kIvanov);
    TearDown();
    SetUp();
    const QByteArray petrov = savedByQuiz(
        {{QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(), QStringLiteral("10А")},
         kAllRight});
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("10А/a.txt"));
    const QString b = dir.filePath(QStringLiteral("10А/b.txt"));
    writeFile(a, ivanov);
    writeFile(b, petrov);
    // Both an hour old: nothing here is being written.
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    const Journal first = ReadJournal({dir.path()});
    ASSERT_EQ(first.pupils.size(), 2u);
    EXPECT_EQ(first.stamps.size(), 2u);
    const Journal same = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_TRUE(SameReading(first, same));

    // a.txt's answer to А1 changed, its size and time as they were.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &before), 0);
    TearDown();
    SetUp();
    Pass other = kIvanov;
    other.options = "421244131332442413"; // А1 wrong too: 15 right, 83 %, the same widths
    const QByteArray swapped = savedByQuiz(other);
    ASSERT_EQ(swapped.size(), ivanov.size());
    ASSERT_NE(swapped, ivanov);
    writeFile(a, swapped);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
    const Journal kept = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_TRUE(SameReading(first, kept));
    const Journal fresh = ReadJournal({dir.path()});
    auto answersOf = [](const Journal& j, const QString& file) {
        for (const PupilResult& p : j.pupils)
            if (p.file == file)
                return QStringList(p.answers.begin(), p.answers.end()).join(u',');
        return QString();
    };
    EXPECT_EQ(answersOf(kept, a), answersOf(first, a)) << "a.txt was read again";
    EXPECT_NE(answersOf(fresh, a), answersOf(first, a)) << "the swap changed nothing to read";

    // New, changed (a new time), vanished; and one still being written: short and just now.
    const QString c = dir.filePath(QStringLiteral("10Б/c.txt"));
    writeFile(c, petrov);
    writeFile(a, swapped);
    QFile::remove(b);
    const QString writing = dir.filePath(QStringLiteral("10Б/d.txt"));
    writeFile(writing, ivanov.left(100));
    const Journal later = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_FALSE(SameReading(first, later));
    QStringList files;
    for (const PupilResult& p : later.pupils)
        files << p.file;
    EXPECT_EQ(files, QStringList({a, c}));
    EXPECT_EQ(answersOf(later, a), answersOf(fresh, a));
    EXPECT_TRUE(later.skipped.empty()) << later.skipped.front().file.toStdString();
    EXPECT_FALSE(later.stamps.contains(writing)); // read again next time
    // Read afresh, or two seconds after its last change, the short file is listed.
    const Journal afresh = ReadJournal({dir.path()});
    ASSERT_EQ(afresh.skipped.size(), 1u);
    EXPECT_EQ(afresh.skipped.front().file, writing);
}

// Pupils as a Russian reader orders them: Ё with Е, not after Я; the CSV in the same order.
TEST_F(JournalParse, RussianOrder) {
    QTemporaryDir dir;
    const QStringList surnames = {QStringLiteral("Ёлкина"),  QStringLiteral("Васильев"),
                                  QStringLiteral("елисеев"), QStringLiteral("Жуков"),
                                  QStringLiteral("Яковлев"), QStringLiteral("Абрамов")};
    for (const QString& surname : surnames) {
        TearDown();
        SetUp();
        writeFile(dir.filePath(surname + QStringLiteral(".txt")),
                  savedByQuiz({{surname, QStringLiteral("Ан"), QString(), QStringLiteral("9А")},
                               kAllRight}));
    }
    const Journal journal = ReadJournal({dir.path()});
    QStringList order;
    std::vector<const PupilResult*> all;
    for (const PupilResult& p : journal.pupils) {
        order << p.pupil.section(u' ', 0, 0);
        all.push_back(&p);
    }
    const QStringList expected = {QStringLiteral("Абрамов"), QStringLiteral("Васильев"),
                                  QStringLiteral("елисеев"), QStringLiteral("Ёлкина"),
                                  QStringLiteral("Жуков"),   QStringLiteral("Яковлев")};
    EXPECT_EQ(order, expected);
    QStringList csvOrder;
    for (const QByteArray& line : AnalysisCsv(Analyze(all, {})).split('\n').mid(1, expected.size()))
        csvOrder << QString::fromUtf8(line).section(u',', 1, 1).section(u' ', 0, 0);
    EXPECT_EQ(csvOrder, expected);
    EXPECT_TRUE(RussianLess(QStringLiteral("ученик2"), QStringLiteral("ученик10")));
}

// Sorted in place, the pupils stand as a pairwise comparison orders them: by class in the
// school's order, by name as ordered (Latin look-alikes as Cyrillic, Ё as Е), then by file;
// names, classes and files repeat, so that ties are met at every level.
TEST(SortJournal, AgreesWithPairwiseOrder) {
    const QStringList names = {QStringLiteral("Ёлкина Ан 7А"),  QStringLiteral("елисеев Ян 7а"),
                               QStringLiteral("Жуков Ян 11 Б"), QStringLiteral("ученик10 9А"),
                               QStringLiteral("ученик2 9А"),    QStringLiteral("Ivanov"),
                               QStringLiteral("Koвалёв Ян 7А"), // Latin K and o
                               QStringLiteral("Ковалёв Ян 7A"), // Latin A
                               QStringLiteral("Яковлев Ян 7А")};
    const QStringList files = {QStringLiteral("b/1.txt"), QStringLiteral("a/Ё.txt"),
                               QStringLiteral("a/е.txt"), QStringLiteral("A/1.txt")};
    auto nameOf = [](const PupilResult& p) { return NameOrderText(PupilName(p)); };
    std::mt19937 rng(7);
    for (int run = 0; run < 50; ++run) {
        std::vector<PupilResult> pupils(size_t(1 + rng() % 40));
        for (PupilResult& p : pupils) {
            p.pupil = names[qsizetype(rng() % names.size())];
            p.schoolClass = SchoolClassOf(p.pupil);
            p.file = files[qsizetype(rng() % files.size())];
        }
        std::vector<PupilResult> expected = pupils;
        std::stable_sort(
            expected.begin(), expected.end(), [&](const PupilResult& a, const PupilResult& b) {
                if (const int byClass = CompareSchoolClasses(a.schoolClass, b.schoolClass);
                    byClass != 0)
                    return byClass < 0;
                const QString na = nameOf(a);
                const QString nb = nameOf(b);
                if (RussianLess(na, nb) || RussianLess(nb, na))
                    return RussianLess(na, nb);
                if (RussianLess(a.file, b.file) || RussianLess(b.file, a.file))
                    return RussianLess(a.file, b.file);
                return a.file < b.file;
            });
        SortJournal(pupils);
        ASSERT_EQ(pupils.size(), expected.size());
        for (size_t i = 0; i < pupils.size(); ++i)
            ASSERT_TRUE(pupils[i].pupil == expected[i].pupil && pupils[i].file == expected[i].file)
                << "run " << run << ", place " << i;
    }
}

// Files are read several at a time: the outcome keeps the order and the reasons of a reading
// one by one, progress counts up to the whole from the calling thread, and a cancel stops it.
TEST_F(JournalParse, ManyFilesReadAtOnceKeepOrderAndReasons) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    constexpr int kFiles = 300;
    QStringList expectedRead;
    QStringList expectedSkipped;
    for (int n = 0; n < kFiles; ++n) {
        const QString name = QStringLiteral("%1.txt").arg(n, 3, 10, QChar(u'0'));
        const bool broken = n % 7 == 3;
        writeFile(dir.filePath(name), broken ? QByteArray("hello\n") : saved);
        (broken ? expectedSkipped : expectedRead)
            << (broken ? name + QStringLiteral(": не файл результатов: строк 1, а не 25") : name);
    }
    std::vector<int> counts;
    const Qt::HANDLE caller = QThread::currentThreadId();
    const Journal journal = ReadJournal({dir.path()}, [&](int done, int total) {
        EXPECT_EQ(total, kFiles);
        EXPECT_EQ(QThread::currentThreadId(), caller);
        counts.push_back(done);
    });
    QStringList read;
    for (const PupilResult& p : journal.pupils)
        read << QFileInfo(p.file).fileName();
    QStringList skipped;
    for (const SkippedFile& s : journal.skipped)
        skipped << QFileInfo(s.file).fileName() + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(read, expectedRead);
    EXPECT_EQ(skipped, expectedSkipped);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), kFiles);

    // Cancelled before the readers start: none of them opens a file.
    const std::atomic_bool cancel{true};
    const Journal stopped = ReadJournal({dir.path()}, {}, &cancel);
    EXPECT_TRUE(stopped.pupils.empty());
    EXPECT_TRUE(stopped.skipped.empty());
}

// A small class: the bytes of its CSV, and its summary.
class JournalClass : public QuizFixture {
protected:
    PupilResult pupil(const Pass& pass, const QString& file,
                      const std::vector<std::pair<int, QString>>& edits = {}) {
        TearDown();
        SetUp();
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

TEST_F(JournalClass, CsvBytes) {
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

TEST_F(JournalClass, Summary) {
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

// The command line, as a script runs it.
TEST_F(JournalClass, CommandLine) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("class"));
    writeFile(good + QStringLiteral("/Иванов.txt"), savedByQuiz(kIvanov));
    writeFile(good + QStringLiteral("/junk.txt"), "junk");
    const QString junk = dir.filePath(QStringLiteral("junk"));
    writeFile(junk + QStringLiteral("/a.txt"), "a\r\n");
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
    const QString usage = QStringLiteral("Запуск: suvelar-journal");
    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString out;   // what standard output starts with
        QString error; // what standard error holds
        int csvLines;  // -1: no CSV written
        RunDisplay display = RunDisplay::Given;
    };
    const QString csvOption = QStringLiteral("--csv");
    const std::vector<Case> cases = {
        {"a class read",
         {csvOption, csv, QStringLiteral("--chart"), png, good},
         0,
         QStringLiteral("Прочитано файлов: 1, пропущено: 1, средний процент: 89,0"),
         good + QStringLiteral("/junk.txt: не файл результатов: строк 1, а не 25"),
         2},
        {"nothing read",
         {csvOption, csv, junk},
         1,
         QStringLiteral("Прочитано файлов: 0, пропущено: 1, средний процент: —"),
         QStringLiteral("a.txt: не файл результатов"),
         1},
        {"no display needed for a script",
         {csvOption, csv, good},
         0,
         QStringLiteral("Прочитано файлов: 1"),
         {},
         2,
         RunDisplay::None},
        {"no path", {csvOption, csv}, 2, {}, QStringLiteral("не указаны файлы или папки"), -1},
        {"no output file",
         {csvOption},
         2,
         {},
         QStringLiteral("Отсутствует значение после «--csv»"),
         -1},
        {"an empty output file",
         {QStringLiteral("--csv="), good},
         2,
         {},
         QStringLiteral("после --csv не указан файл"),
         -1},
        {"the table asked for twice",
         {csvOption, csv, csvOption, png, good},
         2,
         {},
         QStringLiteral("--csv указан 2 раза"),
         -1},
        {"table and chart both to standard output",
         {csvOption, QStringLiteral("-"), QStringLiteral("--chart"), QStringLiteral("-"), good},
         2,
         {},
         QStringLiteral("в стандартный вывод можно писать только одно"),
         -1},
        {"table and chart to one file",
         {csvOption, csv, QStringLiteral("--chart"), csv, good},
         2,
         {},
         QStringLiteral("--csv и --chart указаны в один файл"),
         -1},
        {"standard input as a path",
         {QStringLiteral("-")},
         2,
         {},
         QStringLiteral("«-» означает стандартный вывод"),
         -1},
        {"unknown option",
         {QStringLiteral("--odt"), csv, good},
         2,
         {},
         QStringLiteral("Неизвестный параметр «odt»"),
         -1},
        {"output cannot be written",
         {csvOption, nowhere, good},
         2,
         {},
         QStringLiteral("не удалось записать ") + nowhere +
             QStringLiteral(": нет такого файла или папки"),
         -1},
        {"help", {QStringLiteral("--help")}, 0, QStringLiteral("Использование: "), {}, -1},
        {"nothing at all, and no display",
         {},
         2,
         {},
         QStringLiteral("Использование: "),
         -1,
         RunDisplay::None},
        {"a folder, and no display",
         {good},
         2,
         {},
         QStringLiteral("нет дисплея, чтобы открыть окно"),
         -1,
         RunDisplay::None},
        {"marks out of order",
         {QStringLiteral("--marks"), QStringLiteral("50,70,90"), QStringLiteral("--csv"), csv,
          good},
         2,
         {},
         QStringLiteral("--marks: порог на 5 должен быть выше"),
         -1},
        {"an unknown attempt rule",
         {QStringLiteral("--attempts"), QStringLiteral("all"), QStringLiteral("--csv"), csv, good},
         2,
         {},
         QStringLiteral("--attempts: «all»"),
         -1},
        {"a lesson end that is no time",
         {QStringLiteral("--until"), QStringLiteral("10:45"), QStringLiteral("--csv"), csv, good},
         2,
         {},
         QStringLiteral("--until: «10:45»"),
         -1},
        {"a class list that is not there",
         {QStringLiteral("--roster"), nowhere, QStringLiteral("--csv"), csv, good},
         2,
         {},
         QStringLiteral("--roster: списка класса %1 нет").arg(nowhere),
         -1},
        {"settings without an output",
         {QStringLiteral("--marks"), QStringLiteral("90,70,50"), good},
         2,
         {},
         QStringLiteral("не указан файл для записи"),
         -1},
        {"workbook and report, marks set",
         {QStringLiteral("--marks"), QStringLiteral("95,89,50"), QStringLiteral("--xlsx"), xlsx,
          QStringLiteral("--pdf"), pdf, good},
         0,
         QStringLiteral("Прочитано файлов: 1, пропущено: 1, средний процент: 89,0\nУчеников: 1, "
                        "оценки: «5» 0, «4» 1, «3» 0, «2» 0, средняя оценка 4,0\n"),
         {},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(csv);
        QFile::remove(png);
        const ProgramRun run = RunJournal(c.args, As::Caller, c.display);
        const QString out = QString::fromUtf8(run.out);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error.toStdString();
        EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        EXPECT_TRUE(run.error.contains(c.error)) << run.error.toStdString();
        // A usage error says how the program is used, in Russian.
        if (c.exitCode == 2 && !run.error.contains(QStringLiteral("не удалось записать"))) {
            EXPECT_TRUE(run.error.contains(usage) ||
                        run.error.contains(QStringLiteral("Использование: ")))
                << run.error.toStdString();
        }
        EXPECT_FALSE(run.error.contains(QStringLiteral("Usage"))) << run.error.toStdString();
        // The workbook is a zip, the report a PDF; their clients read them in journal_outputs.
        EXPECT_EQ(readFile(xlsx).startsWith("PK\x03\x04"), c.args.contains(xlsx));
        EXPECT_EQ(readFile(pdf).startsWith("%PDF-"), c.args.contains(pdf));
        QFile::remove(xlsx);
        QFile::remove(pdf);
        if (c.csvLines < 0) {
            EXPECT_FALSE(QFile::exists(csv));
            continue;
        }
        const QByteArray bytes = readFile(csv);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                     "Файл,Ученик,Класс,"))
            << bytes.left(40).toStdString();
        EXPECT_EQ(bytes.count("\r\n"), c.csvLines);
        if (c.args.contains(png)) {
            EXPECT_EQ(QImage(png).size(), QSize(960, 420));
        }
    }
}

// No output, however mistaken, replaces what the run reads, a device or a pipe; as the caller
// (root, in a test run as root) and as a user without rights.
TEST_F(JournalClass, OutputsNeverDestroy) {
    const bool root = ::geteuid() == 0;
    for (const As as : {As::Caller, As::UserWithoutRights}) {
        SCOPED_TRACE(as == As::Caller ? "as the caller" : "as a user without rights");
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        const QString folder = dir + QStringLiteral("/class");
        const QString ivanov = folder + QStringLiteral("/Иванов.txt");
        const QString petrov = folder + QStringLiteral("/Петров.txt");
        writeFile(ivanov, savedByQuiz(kIvanov));
        writeFile(petrov, savedByQuiz(kIvanov));
        for (const QString& path : {folder, ivanov, petrov})
            ::chmod(QFile::encodeName(path).constData(), path == folder ? 0777 : 0666);
        auto at = [&dir](const char* name) { return dir + u'/' + QString::fromUtf8(name); };
        ASSERT_TRUE(QFile::link(ivanov, at("link.csv")));
        ASSERT_EQ(::link(QFile::encodeName(petrov).constData(),
                         QFile::encodeName(at("hard.csv")).constData()),
                  0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0666), 0);
        ::chmod(QFile::encodeName(at("fifo")).constData(), 0666);
        if (root) {
            ASSERT_EQ(
                ::mknod(QFile::encodeName(at("null")).constData(), S_IFCHR | 0666, makedev(1, 3)),
                0);
            ::chmod(QFile::encodeName(at("null")).constData(), 0666);
            // A loop device's number: refused before anything opens it.
            ASSERT_EQ(
                ::mknod(QFile::encodeName(at("disk")).constData(), S_IFBLK | 0600, makedev(7, 250)),
                0);
        }
        const QMap<QString, QByteArray> before = snapshot(folder);
        auto mode = [](const QString& path) {
            struct stat st {};
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT
                                                                          : 0u;
        };
        const QString csv = QStringLiteral("--csv");
        const QString chart = QStringLiteral("--chart");
        struct Case {
            const char* name;
            QStringList args;
            int exitCode;
            QString error; // what standard error holds
            bool needsRoot = false;
        };
        const std::vector<Case> cases = {
            {"the first file of a glob taken for the output",
             {csv, ivanov, ivanov, petrov},
             2,
             ivanov + QStringLiteral(" — файл, который читает журнал")},
            {"a link to a file read",
             {chart, at("link.csv"), folder},
             2,
             QStringLiteral("файл, который читает журнал")},
            {"another name of a file read",
             {csv, at("hard.csv"), folder},
             2,
             QStringLiteral("файл, который читает журнал")},
            {"a new results-like file in the folder read",
             {csv, folder + QStringLiteral("/Новый"), folder},
             2,
             QStringLiteral("лежит в читаемой папке")},
            {"a table beside the files it reads",
             {csv, folder + QStringLiteral("/итог.csv"), folder},
             0,
             {}},
            {"a character device", {csv, at("null"), folder}, 0, {}, true},
            {"a disk", {csv, at("disk"), folder}, 2, QStringLiteral("это диск"), true},
            {"standard output",
             {csv, QStringLiteral("-"), folder},
             0,
             QStringLiteral("Прочитано файлов: 2")},
            {"standard output by its name",
             {csv, QStringLiteral("/dev/stdout"), folder},
             0,
             QStringLiteral("Прочитано файлов: 2")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.needsRoot && !root)
                continue;
            const ProgramRun run = RunJournal(c.args, as);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.error.toStdString();
            EXPECT_TRUE(run.error.contains(c.error)) << run.error.toStdString();
            if (c.args.contains(QStringLiteral("-")) ||
                c.args.contains(QStringLiteral("/dev/stdout"))) {
                EXPECT_TRUE(run.out.startsWith("\xEF\xBB\xBF"
                                               "Файл,"))
                    << run.out.left(40).toStdString();
            }
            QMap<QString, QByteArray> now = snapshot(folder);
            now.remove(QStringLiteral("итог.csv"));
            EXPECT_EQ(now, before);
        }
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/итог.csv")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Новый")));
        EXPECT_EQ(mode(at("link.csv")), unsigned(S_IFLNK));
        if (root) {
            EXPECT_EQ(mode(at("null")), unsigned(S_IFCHR));
            EXPECT_EQ(mode(at("disk")), unsigned(S_IFBLK));
        }

        // A pipe is written into, not replaced: a reader at its other end gets the chart.
        QByteArray piped;
        std::thread reader([&] {
            QFile fifo(at("fifo"));
            if (fifo.open(QIODevice::ReadOnly))
                piped = fifo.readAll();
        });
        const ProgramRun run = RunJournal({chart, at("fifo"), folder}, as);
        reader.join();
        EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
        EXPECT_TRUE(piped.startsWith("\x89PNG")) << piped.size();
        EXPECT_EQ(mode(at("fifo")), unsigned(S_IFIFO));
    }
}

// Folders a user cannot enter are named: as a user without rights (a test run as root takes
// one), since root enters them all.
TEST_F(JournalClass, UnreadableFolderIsListed) {
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    writeFile(dir + QStringLiteral("/class/Иванов.txt"), savedByQuiz(kIvanov));
    writeFile(dir + QStringLiteral("/class/locked/Петров.txt"), savedByQuiz(kIvanov));
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class")).constData(), 0755);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/Иванов.txt")).constData(), 0644);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/locked")).constData(), 0);
    const ProgramRun run =
        RunJournal({QStringLiteral("--csv"), QStringLiteral("-"), dir + QStringLiteral("/class")},
                   As::UserWithoutRights);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/locked")).constData(), 0755);
    EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_TRUE(run.error.contains(
        dir + QStringLiteral("/class/locked: папка не открывается: нет доступа")))
        << run.error.toStdString();
    EXPECT_TRUE(run.error.contains(QStringLiteral("Прочитано файлов: 1, пропущено: 1")))
        << run.error.toStdString();
}

// The window: the table, the filter by class, the chart of the pupils shown.
TEST_F(JournalClass, Window) {
    QTemporaryDir dir;
    int n = 0;
    for (const Pass& pass : {kIvanov, Pass{{QStringLiteral("Петров"), QStringLiteral("Пётр"),
                                            QString(), QStringLiteral("10Б")},
                                           kAllRight}}) {
        TearDown();
        SetUp();
        writeFile(dir.filePath(QStringLiteral("%1.txt").arg(++n)), savedByQuiz(pass));
    }
    writeFile(dir.filePath(QStringLiteral("broken.txt")), "broken");
    JournalWindow window;
    window.show();
    window.Load({dir.path()});
    ASSERT_TRUE(waitUntil([&] { return !window.Loading(); }));

    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    auto* chart = window.findChild<AnswerChart*>(QStringLiteral("answerChart"));
    auto* skipped = window.findChild<QTreeWidget*>(QStringLiteral("skippedFiles"));
    ASSERT_TRUE(table && classes && chart && skipped);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(skipped->topLevelItemCount(), 1);
    EXPECT_EQ(classes->count(), 3); // all, 10А, 10Б
    EXPECT_EQ(chart->Summary().pupils, 2);
    // Ivanov's wrong answer to А2 is marked, his right one to А1 is not.
    const int ivanov = table->model()->index(0, 1).data().toString().startsWith(u'И') ? 0 : 1;
    EXPECT_TRUE(table->model()->index(ivanov, 7 + 1).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(table->model()->index(ivanov, 7).data(Qt::BackgroundRole).isValid());

    // Numbers sort as numbers: 89 before 100.
    table->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(table->model()->index(0, 4).data().toString(), QStringLiteral("89"));

    classes->setCurrentIndex(classes->findText(QStringLiteral("10Б")));
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), QStringLiteral("Петров Пётр  10Б"));
    EXPECT_EQ(chart->Summary().pupils, 1);
    EXPECT_DOUBLE_EQ(chart->Summary().averagePercent, 100);
}

bool waitLoaded(JournalWindow& window) {
    return waitUntil([&] { return !window.Loading(); }, std::chrono::minutes(1));
}

// Every file a line of its own, copies of one pupil's file included.
void everyAttempt(JournalWindow& window) {
    window.findChild<QCheckBox*>(QStringLiteral("everyAttempt"))->setChecked(true);
}

QString statusOf(const JournalWindow& window) {
    return window.findChild<QLabel*>(QStringLiteral("loadStatus"))->text();
}

// Each load shows its own folder, whenever the next is asked for; closing the window while
// loading does not wait for the load.
TEST_F(JournalClass, WindowLoadsWhatWasAskedForLast) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString big = dir.filePath(QStringLiteral("big"));
    writeFile(small + QStringLiteral("/1.txt"), saved);
    writeFile(small + QStringLiteral("/2.txt"), saved);
    constexpr int kBig = 2000;
    for (int n = 0; n < kBig; ++n)
        writeFile(big + QStringLiteral("/%1/%2.txt").arg(n % 40).arg(n), saved);
    const QString bigRead = QStringLiteral("Прочитано файлов: %1, пропущено: 0").arg(kBig);
    struct Case {
        const char* name;
        std::function<void(JournalWindow&)> between;
    };
    const std::vector<Case> cases = {
        {"the second asked for at once", [](JournalWindow&) {}},
        // Time deliberately let pass without the event loop, long enough for two files to be
        // read: the first load's end is then waiting, unseen, when the second is asked for.
        {"the second asked for once the first ended unseen",
         [](JournalWindow&) { QThread::msleep(300); }},
        {"the second asked for once the first was shown",
         [](JournalWindow& w) { EXPECT_TRUE(waitLoaded(w)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalWindow window;
        window.show();
        everyAttempt(window); // the copies of one pupil's file, a line each
        // Unwatched: the status line holds the counts alone.
        window.Load({small}, false);
        c.between(window);
        window.Load({big}, false);
        ASSERT_TRUE(waitLoaded(window));
        EXPECT_EQ(window.ShownPupils().size(), size_t(kBig));
        EXPECT_EQ(statusOf(window), bigRead);
        // Nothing of the first load arrives later.
        QCoreApplication::processEvents();
        EXPECT_EQ(statusOf(window), bigRead);
    }

    // Closed mid-load: the window goes at once, its load stops by itself soon after.
    const auto noLoadRunning = [] { return JournalWindow::LoadsLeftRunning() == 0; };
    ASSERT_TRUE(waitUntil(noLoadRunning));
    HookGate held(&SetReadingHook);
    auto* window = new JournalWindow;
    window->show();
    window->Load({big});
    ASSERT_TRUE(held.Reached()) << "the load did not start";
    delete window;
    EXPECT_EQ(JournalWindow::LoadsLeftRunning(), 1) << "the close waited for the load";
    held.Open();
    EXPECT_TRUE(waitUntil(noLoadRunning)) << "the cancelled load did not stop";
}

// What Qt's model tester reports while this lives; other messages go on as before.
class ModelTesterFindings {
public:
    ModelTesterFindings() {
        found().clear();
        previous() = qInstallMessageHandler(&record);
    }
    ~ModelTesterFindings() { qInstallMessageHandler(previous()); }
    static QStringList& found() {
        static QStringList messages;
        return messages;
    }

private:
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (qstrcmp(context.category, "qt.modeltest") == 0)
            found() << message;
        else if (previous())
            previous()(type, context, message);
    }
};

// The pupils', the questions' and the skipped files' models keep Qt's rules through a load, every
// class filter, every attempt shown, a sort by each column both ways with a row selected, and a
// load again.
TEST_F(JournalClass, ModelsKeepQtsRules) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    writeFile(root + QStringLiteral("/10А/Иванов.txt"), savedByQuiz(kIvanov));
    writeFile(root + QStringLiteral("/10А/Иванов (2).txt"), savedByQuiz(kIvanov));
    writeFile(root + QStringLiteral("/10Б/Петров.txt"),
              savedByQuiz({{QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(),
                            QStringLiteral("10Б")},
                           kAllRight}));
    writeFile(root + QStringLiteral("/10Б/заметки.txt"), "not results");
    const ModelTesterFindings findings;
    JournalWindow window;
    window.show();
    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* items = window.findChild<QTableWidget*>(QStringLiteral("itemTable"));
    auto* skipped = window.findChild<QTreeWidget*>(QStringLiteral("skippedFiles"));
    ASSERT_TRUE(table && items && skipped);
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    const QAbstractItemModelTester pupilsTester(table->model(), Mode::Warning);
    const QAbstractItemModelTester itemsTester(items->model(), Mode::Warning);
    const QAbstractItemModelTester skippedTester(skipped->model(), Mode::Warning);

    window.Load({root}, false);
    ASSERT_TRUE(waitLoaded(window));
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(skipped->topLevelItemCount(), 1);
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    ASSERT_GT(classes->count(), 1);
    for (int i = 0; i < classes->count(); ++i)
        classes->setCurrentIndex(i);
    classes->setCurrentIndex(0);
    everyAttempt(window);
    ASSERT_EQ(table->model()->rowCount(), 3);
    table->selectRow(1);
    for (int column = -1; column < table->model()->columnCount(); ++column)
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
            table->sortByColumn(column, order);
    window.Load({root}, false);
    ASSERT_TRUE(waitLoaded(window));
    EXPECT_EQ(table->model()->rowCount(), 3);
    EXPECT_TRUE(ModelTesterFindings::found().isEmpty())
        << ModelTesterFindings::found().join(u'\n').toStdString();
}

// The window at a school computer's 1024 pixels: names in place, remarks in sight, classes as
// teachers type them, Russian order, the counts, and saving what is shown.
TEST_F(JournalClass, WindowShowsWhatTheTeacherCameFor) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    InstallQtTranslations(russian);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    struct File {
        QString path, surname, schoolClass;
    };
    const std::vector<File> files = {
        {QStringLiteral("11 Б/Сидорова.txt"), QStringLiteral("Сидорова"), QStringLiteral("11 Б")},
        {QStringLiteral("11 Б/Петров.txt"), QStringLiteral("Петров"), QStringLiteral("11Б")},
        {QStringLiteral("11 Б/Кузнецов.txt"), QStringLiteral("Кузнецов"), QStringLiteral("11б")},
        {QStringLiteral("10 Б/Ёлкина.txt"), QStringLiteral("Ёлкина"), QStringLiteral("10 Б")},
        {QStringLiteral("10 Б/Васильев.txt"), QStringLiteral("Васильев"), QStringLiteral("10 Б")},
        {QStringLiteral("10 Б/Васильев (2).txt"), QStringLiteral("Васильев"),
         QStringLiteral("10 Б")},
    };
    for (const File& f : files) {
        TearDown();
        SetUp();
        QByteArray bytes =
            savedByQuiz({{f.surname, QStringLiteral("Ан"), QString(), f.schoolClass}, kAllRight});
        if (f.surname == QStringLiteral("Сидорова")) // the percentage raised by hand
            bytes.replace(" 100%", " 1000%");
        writeFile(root + u'/' + f.path, bytes);
    }
    // Васильев saved twice: the later file counts.
    QFile first(root + QStringLiteral("/10 Б/Васильев.txt"));
    ASSERT_TRUE(first.open(QIODevice::ReadWrite));
    ASSERT_TRUE(first.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
    first.close();
    JournalWindow window;
    window.resize(1024, 700);
    window.show();
    window.Load({root}, false); // unwatched: the status line holds the counts alone
    ASSERT_TRUE(waitLoaded(window));
    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* frozen = window.findChild<QTableView*>(QStringLiteral("frozenColumn"));
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    auto* chart = window.findChild<AnswerChart*>(QStringLiteral("answerChart"));
    ASSERT_TRUE(table && frozen && classes && chart);
    QAbstractItemModel* model = table->model();
    enum { kFile = 0, kPupil = 1, kCorrect = 3, kRemarks = 6 };

    // "11 Б", "11Б" and "11б" are one class, named as a school writes it; "10 Б" another.
    QStringList classNames;
    for (int i = 0; i < classes->count(); ++i)
        classNames << classes->itemText(i);
    EXPECT_EQ(classNames, QStringList({QStringLiteral("Все классы"), QStringLiteral("10Б"),
                                       QStringLiteral("11Б")}));
    // Ё with Е, files relative to the folder opened; Васильев once, with the file that counts.
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, kFile).data().toString();
    EXPECT_EQ(shown, QStringList(
                         {QStringLiteral("10 Б/Васильев (2).txt"),
                          QStringLiteral("10 Б/Ёлкина.txt"), QStringLiteral("11 Б/Кузнецов.txt"),
                          QStringLiteral("11 Б/Петров.txt"), QStringLiteral("11 Б/Сидорова.txt")}));
    EXPECT_EQ(model->index(0, kFile).data(Qt::ToolTipRole).toString(),
              root + QStringLiteral("/10 Б/Васильев (2).txt"));
    EXPECT_EQ(statusOf(window), QStringLiteral("Прочитано файлов: 6, пропущено: 0"));
    EXPECT_TRUE(
        AnswerChartTitle(chart->Summary()).contains(QStringLiteral("учеников: 5, файлов: 6")))
        << AnswerChartTitle(chart->Summary()).toStdString();

    // Sidorova's remark is in sight at 1024 pixels, whole on hover.
    const QModelIndex remark = model->index(4, kRemarks);
    EXPECT_TRUE(
        remark.data(Qt::ToolTipRole).toString().contains(QStringLiteral("процент в файле 1000")));
    const QRect remarkCell = table->visualRect(remark);
    EXPECT_GT(remarkCell.width(), 40);
    EXPECT_LE(remarkCell.right(), table->viewport()->width()) << "remarks out of sight";
    // Scrolled to the last answer, the names stay where they were.
    QCoreApplication::processEvents();
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    EXPECT_GT(table->horizontalScrollBar()->value(), 0)
        << "nothing to scroll: the test shows nothing";
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_LE(frozen->geometry().left(), table->frameWidth());
    EXPECT_EQ(frozen->columnWidth(kPupil), table->columnWidth(kPupil));
    EXPECT_TRUE(frozen->isColumnHidden(kRemarks));
    EXPECT_FALSE(frozen->isColumnHidden(kPupil));

    // One class: its title names it and today.
    classes->setCurrentIndex(2);
    EXPECT_EQ(model->rowCount(), 3);
    const QString title = AnswerChartTitle(chart->Summary());
    EXPECT_TRUE(title.contains(QStringLiteral("класс 11Б"))) << title.toStdString();
    EXPECT_TRUE(title.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))))
        << title.toStdString();

    // Saved as shown: sorted by the number right, a name typed without extension gets ".csv";
    // the dialog speaks Russian.
    classes->setCurrentIndex(0);
    table->sortByColumn(kCorrect, Qt::DescendingOrder);
    QStringList order;
    for (int row = 0; row < model->rowCount(); ++row)
        order << model->index(row, kFile).data(Qt::ToolTipRole).toString();
    const QString typed = dir.filePath(QStringLiteral("итог"));
    {
        ModalScript script;
        script.then([&typed](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            // Later: the replace question it may ask is answered by the script too.
            QTimer::singleShot(0, d, [d] { d->accept(); });
        });
        window.findChild<QPushButton*>(QStringLiteral("saveTable"))->click();
        ASSERT_TRUE(script.done());
        EXPECT_TRUE(script.seen().front().buttons.join(u'|').contains(QStringLiteral("Отмена")))
            << script.seen().front().buttons.join(u'|').toStdString();
    }
    const QByteArray csv = readFile(typed + QStringLiteral(".csv"));
    QStringList saved;
    for (const QByteArray& line : csv.split('\n').mid(1))
        if (!line.isEmpty())
            saved << QString::fromUtf8(line).section(u',', 0, 0).remove(u'"');
    EXPECT_EQ(saved, order);

    // A pupil's file chosen for the chart: refused, said in a box named for the program.
    const QString pupilFile = root + QStringLiteral("/11 Б/Петров.txt");
    const QByteArray before = readFile(pupilFile);
    ModalScript refused;
    refused
        .then([&pupilFile](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(pupilFile);
            // Later: the replace question it may ask is answered by the script too.
            QTimer::singleShot(0, d, [d] { d->accept(); });
        })
        .then(PressLabelled(QStringLiteral("Да"))) // Qt's own "replace it?"
        .then(pressButton(QStringLiteral("OK")));
    window.findChild<QPushButton*>(QStringLiteral("saveChart"))->click();
    ASSERT_EQ(refused.seen().size(), 3u);
    EXPECT_EQ(refused.seen()[2].title, QStringLiteral("Журнал результатов"));
    EXPECT_TRUE(refused.seen()[2].text.contains(QStringLiteral("файл, который читает журнал")))
        << refused.seen()[2].text.toStdString();
    EXPECT_EQ(readFile(pupilFile), before);
}

// Columns fit the rows a class filter shows, beyond the rows measured when loaded.
TEST_F(JournalClass, WindowColumnsFitAfterAFilter) {
    QTemporaryDir dir;
    const QByteArray many = savedByQuiz(
        {{QStringLiteral("Ли"), QStringLiteral("Ан"), QString(), QStringLiteral("9А")}, kAllRight});
    for (int n = 0; n < 150; ++n)
        writeFile(dir.filePath(QStringLiteral("9А/%1.txt").arg(n)), many);
    TearDown();
    SetUp();
    const QString longName = QStringLiteral("Щербакова-Оглы");
    writeFile(dir.filePath(QStringLiteral("9Б/последний.txt")),
              savedByQuiz({{longName, QStringLiteral("Анастасия"), QString(), QStringLiteral("9Б")},
                           kAllRight}));
    JournalWindow window;
    window.show();
    everyAttempt(window); // the copies of one pupil's file, a line each
    window.Load({dir.path()});
    ASSERT_TRUE(waitLoaded(window));
    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    const int needed =
        table->fontMetrics().horizontalAdvance(longName + QStringLiteral(" Анастасия  9Б"));
    ASSERT_LT(table->columnWidth(1), needed) << "the long name was measured at once";
    classes->setCurrentIndex(classes->findText(QStringLiteral("9Б")));
    EXPECT_GE(table->columnWidth(1), needed);
}

// Watched, a folder's new, changed and vanished files show within two seconds, the class
// chosen stays chosen, and the status line says when the folder was last read.
TEST_F(JournalClass, WindowWatchesTheFolder) {
    const QByteArray ivanov = savedByQuiz(kIvanov);
    TearDown();
    SetUp();
    const QByteArray allRight = savedByQuiz({{QStringLiteral("Иванов"), QStringLiteral("Иван"),
                                              QStringLiteral("Иванович"), QStringLiteral("10А")},
                                             kAllRight});
    QTemporaryDir dir;
    const QString ivanovFile = dir.filePath(QStringLiteral("10А/Иванов.txt"));
    const QString petrovFile = dir.filePath(QStringLiteral("10Б/Петров.txt"));
    writeFile(ivanovFile, ivanov);
    JournalWindow window;
    window.show();
    window.Load({dir.path()}, true);
    ASSERT_TRUE(waitLoaded(window));
    auto* watch = window.findChild<QCheckBox*>(QStringLiteral("watchFolder"));
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    ASSERT_TRUE(watch && classes);
    EXPECT_TRUE(watch->isChecked());
    EXPECT_TRUE(window.Watching());
    classes->setCurrentIndex(classes->findText(QStringLiteral("10А")));

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const std::vector<Case> cases = {
        {"a new pupil in another class", [&] { writeFile(petrovFile, allRight); },
         [&] { return statusOf(window).startsWith(QStringLiteral("Прочитано файлов: 2,")); }},
        {"a file saved again", [&] { writeFile(ivanovFile, allRight); },
         [&] {
             const auto shown = window.ShownPupils();
             return shown.size() == 1 && shown.front()->correct == kQuestionCount;
         }},
        {"a file gone", [&] { QFile::remove(petrovFile); },
         [&] { return statusOf(window).startsWith(QStringLiteral("Прочитано файлов: 1,")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(waitUntil(c.shown, std::chrono::seconds(2))) << "not shown within 2 s";
        EXPECT_EQ(classes->currentText(), QStringLiteral("10А"));
        EXPECT_TRUE(statusOf(window).contains(QStringLiteral("; обновлено в ")))
            << statusOf(window).toStdString();
    }

    watch->setChecked(false);
    EXPECT_FALSE(window.Watching());
    EXPECT_FALSE(statusOf(window).contains(QStringLiteral("обновлено")));
    // Files named, not a folder: nothing to watch.
    window.Load({ivanovFile}, true);
    ASSERT_TRUE(waitLoaded(window));
    EXPECT_FALSE(watch->isEnabled());
    EXPECT_FALSE(window.Watching());
}

// The class average's line passes behind the bars' labels: wherever it is drawn, the labels'
// dark pixels are those drawn with the line out of the way (at the bars' foot).
TEST(AnswerChartPicture, AverageLineLeavesLabelsReadable) {
    ClassSummary summary;
    summary.files = summary.pupils = summary.classes = 4;
    summary.rightShare.fill(0.5);
    summary.averagePercent = 0;
    const QImage away = AnswerChartImage(summary);
    auto dark = [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; };
    // The bars' labels stand above the middle; the title and legend, which name the average,
    // are left out.
    const int top = away.height() / 6;
    const int bottom = away.height() * 2 / 3;
    int labelPixels = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < away.width(); ++x)
            labelPixels += dark(away.pixel(x, y)) ? 1 : 0;
    ASSERT_GT(labelPixels, 100) << "no labels where they were looked for";
    for (double average = 45; average <= 65; average += 0.5) {
        summary.averagePercent = average;
        const QImage drawn = AnswerChartImage(summary);
        int crossed = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < away.width(); ++x)
                crossed += dark(away.pixel(x, y)) && drawn.pixel(x, y) != away.pixel(x, y);
        EXPECT_EQ(crossed, 0) << "the average line at " << average << "% crosses a label";
    }
}

// The settings row: marks follow the thresholds and are remembered, attempts and the class
// list change the lines, the questions' table marks the key.
TEST_F(JournalClass, WindowSettings) {
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    QTemporaryDir dir;
    const Pass petrov = {
        {QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(), QStringLiteral("10А")},
        kAllRight};
    int n = 0;
    for (const Pass& pass : {kIvanov, kIvanov, petrov}) {
        TearDown();
        SetUp();
        writeFile(dir.filePath(QStringLiteral("%1.txt").arg(++n)), savedByQuiz(pass));
    }
    const QString list = dir.filePath(QStringLiteral("list.lst"));
    writeFile(list, QStringLiteral("Иванов Иван Иванович\t10А\nЁжикова Дарья;10А\n").toUtf8());

    auto loaded = [](JournalWindow& window, const QStringList& paths) {
        window.Load(paths);
        return waitLoaded(window);
    };
    auto column = [](QTableView* table, const QString& title) {
        for (int c = 0; c < table->model()->columnCount(); ++c)
            if (table->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    };
    {
        JournalWindow window;
        window.show();
        ASSERT_TRUE(loaded(window, {dir.path()}));
        auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
        auto* five = window.findChild<QSpinBox*>(QStringLiteral("markFive"));
        auto* every = window.findChild<QCheckBox*>(QStringLiteral("everyAttempt"));
        auto* items = window.findChild<QTableWidget*>(QStringLiteral("itemTable"));
        ASSERT_TRUE(table && five && every && items);
        const int mark = column(table, QStringLiteral("Оценка"));
        const int attempts = column(table, QStringLiteral("Попыток"));
        ASSERT_GT(mark, 0);
        // Ivanov once with his two files, Petrov.
        EXPECT_EQ(table->model()->rowCount(), 2);
        EXPECT_EQ(table->model()->index(0, attempts).data().toString(), QStringLiteral("2"));
        EXPECT_EQ(table->model()->index(0, mark).data().toString(),
                  QStringLiteral("4")); // 89 %
        five->setValue(85);
        EXPECT_EQ(table->model()->index(0, mark).data().toString(), QStringLiteral("5"));
        every->setChecked(true);
        EXPECT_EQ(table->model()->rowCount(), 3);
        EXPECT_EQ(window.Analysis().counted.size(), 2u);

        EXPECT_EQ(window.Settings()->LoadRoster(list), QString());
        QStringList remarks;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            remarks << table->model()->index(row, 6).data().toString();
        EXPECT_TRUE(remarks.contains(QStringLiteral("не сдал")))
            << remarks.join(u'|').toStdString();
        EXPECT_TRUE(remarks.contains(QStringLiteral("нет в списке класса")));

        // А2's key is 1: its count is marked, and Ivanov's two files count once.
        EXPECT_EQ(items->item(1, 0)->text(), QStringLiteral("А2"));
        EXPECT_TRUE(items->item(1, 2)->font().bold());
        EXPECT_FALSE(items->item(1, 3)->font().bold());
        EXPECT_EQ(items->item(1, 3)->text(), QStringLiteral("1")); // Ivanov chose 2
    }
    // The next run starts with the thresholds set in this one.
    JournalWindow again;
    EXPECT_EQ(again.findChild<QSpinBox*>(QStringLiteral("markFive"))->value(), 85);
}

} // namespace
