// The teacher's journal: results files made by the quiz's own writer, as saved and as edited or
// damaged afterwards; random bytes; the CSV of a small class; the command line; the window.
#include "QuizFixture.h"

#include "AnswerChart.h"
#include "Cp1251.h"
#include "Journal.h"
#include "JournalWindow.h"
#include "ResultsFormat.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <random>
#include <sys/stat.h>

// Readable failure output.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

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
        {"a class with blanks: the last word counts",
         {{QStringLiteral("Сидорова"), QStringLiteral("Анна"), QString(), QStringLiteral("11 Б")},
          kAllRight},
         {},
         QStringLiteral("Сидорова Анна  11 Б"),
         QStringLiteral("Б"),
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

// A saved file edited or damaged afterwards: still read, or skipped with the reason.
TEST_F(JournalParse, FilesChangedAfterSaving) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QByteArray lf = saved;
    lf.replace("\r\n", "\n");
    QList<QByteArray> lines = saved.split('\n');
    for (qsizetype n = 0; n < lines.size(); n += 2)
        lines[n].chop(lines[n].endsWith('\r') ? 1 : 0);
    const QByteArray mixed = lines.join('\n');
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason; // empty: read
    };
    const std::vector<Case> cases = {
        {"plain LF line ends", lf, {}},
        {"no final line end", saved.chopped(2), {}},
        {"mixed line ends", mixed, {}},
        {"empty", {}, QStringLiteral("пустой")},
        {"a line dropped", withoutLine(saved, 12), QStringLiteral("строк 24, а не 25")},
        {"a line added", saved + "\r\n", QStringLiteral("строк 26, а не 25")},
        {"no class word", withLine(saved, 1, QStringLiteral("Иванов Иван")),
         QStringLiteral("строка 1 не кончается словом «класс»")},
        {"text on line 2", withLine(saved, 2, QStringLiteral(" ")),
         QStringLiteral("строка 2 не пустая")},
        {"a short dash line", withLine(saved, 24, QString(48, u'-')),
         QStringLiteral("строка 24 — не черта таблицы")},
        {"another heading", withLine(saved, 4, QStringLiteral("|  № вопроса  |  Ответ  |")),
         QStringLiteral("строка 4 — не заголовок таблицы")},
        {"a row's label with a Latin A",
         withLine(saved, 12, QStringLiteral("|      A7     |      1      |         1         |")),
         QStringLiteral("строка 12 — не строка вопроса А7")},
        {"rows out of order",
         withLine(saved, 6, ResultsRow(2, QStringLiteral("1"), QStringLiteral("1"))),
         QStringLiteral("строка 6 — не строка вопроса А1")},
        {"a row without its middle bar",
         withLine(saved, 23,
                  QStringLiteral("|      А18    |      3                   3         |")),
         QStringLiteral("строка 23 — не строка вопроса А18")},
        {"a percentage that is no number",
         withLine(saved, 25, QStringLiteral(" Процент выполнения много%")),
         QStringLiteral("строка 25 — не процент выполнения")},
        {"no percent sign", withLine(saved, 25, QStringLiteral(" Процент выполнения 89")),
         QStringLiteral("строка 25 — не процент выполнения")},
        {"saved again as UTF-8", cp1251::decode(saved.toStdString()).toUtf8(),
         QStringLiteral("строка 1 не кончается словом «класс»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedResults parsed = ParseResults(c.bytes);
        if (c.reason.isEmpty()) {
            ASSERT_TRUE(parsed.ok()) << parsed.reason.toStdString();
            EXPECT_EQ(parsed.pupil.correct, 16);
            EXPECT_EQ(parsed.pupil.answers[17], QStringLiteral("3"));
            EXPECT_TRUE(parsed.pupil.remarks.isEmpty());
        } else {
            EXPECT_EQ(parsed.reason, QStringLiteral("не файл результатов: ") + c.reason);
        }
    }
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
        // Written again by the quiz's layout, the lines are those of the input.
        const PupilResult& p = parsed.pupil;
        QStringList lines = {p.pupil + ResultsHeaderEnd(), QString(), ResultsDashLine(),
                             ResultsHeading(), ResultsDashLine()};
        for (int k = 1; k <= kQuestionCount; ++k)
            lines << ResultsRow(k, p.answers[size_t(k - 1)], p.keyShown[size_t(k - 1)]);
        lines << ResultsDashLine() << ResultsPercentStart() + p.percentInFile + u'%';
        QByteArray input = bytes;
        input.replace("\r\n", "\n");
        if (input.endsWith('\n'))
            input.chop(1);
        ASSERT_EQ(lines.join(u'\n'), cp1251::decode(input.toStdString()))
            << "seed " << seed << ", run " << run;
    }
    // The damage must leave some files readable, or the check above proves nothing.
    EXPECT_GT(read, 200) << "seed " << seed;
}

// A folder as a teacher gets it: subfolders, other files, a link, a pipe, a huge file.
TEST_F(JournalParse, ReadsAFolderWithoutFollowingLinks) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/10А/Иванов.txt"), saved);
    writeFile(root + QStringLiteral("/10А/deep/Копия.TEXT"), saved);
    writeFile(root + QStringLiteral("/notes.doc"), saved);
    writeFile(root + QStringLiteral("/readme.txt"), "hello\n");
    writeFile(root + QStringLiteral("/big.txt"), saved + QByteArray(kMaxResultsFileSize, ' '));
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/secret.txt"), saved);
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.txt"),
                            root + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/linked folder")));
    // A pipe that nothing writes to: opening it for reading must not wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const QString missing = root + QStringLiteral("/нет.txt");
    const QString named = root + QStringLiteral("/notes.doc");

    const Journal journal = ReadJournal({root, named, missing});
    QStringList read;
    for (const PupilResult& p : journal.pupils)
        read << QDir(root).relativeFilePath(p.file);
    // A file named is read whatever its name; in folders only *.txt and *.text.
    EXPECT_EQ(read, QStringList({QStringLiteral("10А/deep/Копия.TEXT"),
                                 QStringLiteral("10А/Иванов.txt"), QStringLiteral("notes.doc")}));
    QStringList skipped;
    for (const SkippedFile& s : journal.skipped)
        skipped << QDir(root).relativeFilePath(s.file) + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(skipped, QStringList({
                           QStringLiteral("big.txt: больше 64 КБ, не читается"),
                           QStringLiteral("link.txt: символическая ссылка, не открывается"),
                           QStringLiteral("pipe.txt: не обычный файл"),
                           QStringLiteral("readme.txt: не файл результатов: строк 1, а не 25"),
                           QStringLiteral("нет.txt: нет такого файла или папки"),
                       }));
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
    const std::vector<PupilResult> pupils = smallClass();
    std::vector<const PupilResult*> all;
    for (const PupilResult& p : pupils)
        all.push_back(&p);
    const QByteArray csv = JournalCsv(all);
    if (qEnvironmentVariableIsSet("SUVELAR_WRITE_GOLDEN"))
        writeFile(QString::fromUtf8(JOURNAL_GOLDEN_DIR "/class.csv"), csv);
    EXPECT_EQ(csv, golden("class.csv"));
}

TEST_F(JournalClass, Summary) {
    const ClassSummary summary = Summarize(smallClass());
    EXPECT_EQ(summary.pupils, 4);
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
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QString out;   // what standard output starts with
        QString error; // what standard error holds
        int csvLines;  // -1: no CSV written
    };
    const std::vector<Case> cases = {
        {"a class read",
         {QStringLiteral("--csv"), csv, QStringLiteral("--chart"), png, good},
         0,
         QStringLiteral("Прочитано файлов: 1, пропущено: 1, средний процент: 89,0"),
         good + QStringLiteral("/junk.txt: не файл результатов: строк 1, а не 25"),
         2},
        {"nothing read",
         {QStringLiteral("--csv"), csv, junk},
         1,
         QStringLiteral("Прочитано файлов: 0, пропущено: 1, средний процент: —"),
         QStringLiteral("a.txt: не файл результатов"),
         1},
        {"no path",
         {QStringLiteral("--csv"), csv},
         2,
         {},
         QStringLiteral("не указаны файлы или папки"),
         -1},
        {"no output file", {QStringLiteral("--csv")}, 2, {}, QStringLiteral("--csv"), -1},
        {"unknown option", {QStringLiteral("--pdf"), csv, good}, 2, {}, QStringLiteral("pdf"), -1},
        {"output cannot be written",
         {QStringLiteral("--csv"), nowhere, good},
         2,
         {},
         QStringLiteral("не удалось записать ") + nowhere,
         -1},
        {"help", {QStringLiteral("--help")}, 0, QStringLiteral("Usage:"), {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(csv);
        QFile::remove(png);
        QProcess program;
        program.start(QString::fromUtf8(JOURNAL_PROGRAM), c.args);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString error = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode) << error.toStdString();
        EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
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
    QElapsedTimer clock;
    clock.start();
    while (window.Loading() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(window.Loading());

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

} // namespace
