// Where the journal's outputs may go: the rule in the engine over a folder of every kind of file,
// then the real program (the shell's "*.txt" after --csv, the class list, an export written
// twice into the folder it reads, two outputs that are one file, a pipe no one reads) and the
// window's saves.
#include "JournalRun.h"
#include "ModalScript.h"
#include "TestSupport.h"

#include "Analysis.h"
#include "AnswerChart.h"
#include "Application.h"
#include "Cp1251.h"
#include "JournalWindow.h"
#include "Output.h"
#include "Report.h"
#include "ResultsFormat.h"
#include "SettingsBar.h"
#include "Workbook.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A results file as the quiz writes it, every answer right.
QByteArray resultsFile(const QString& surname) {
    QStringList lines = {
        ResultsHeader(surname, QStringLiteral("Ан"), QString(), QStringLiteral("7А")), QString(),
        ResultsDashLine(), ResultsHeading(), ResultsDashLine()};
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QString key = QString::number(QuestionAt(k).correct);
        lines << ResultsRow(k, key, key);
    }
    lines << ResultsDashLine() << ResultsPercentLine(100) << QString();
    return QByteArray::fromStdString(cp1251::encode(lines.join(QStringLiteral("\r\n"))));
}

// Writes the file, open to every user: a test run as root also runs the program as one
// without rights, who must be able to replace what the rule keeps.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0666);
}

// The entries of a folder (as snapshot gives them) made, changed or gone between two looks.
QStringList changed(const QMap<QString, QByteArray>& before,
                    const QMap<QString, QByteArray>& after) {
    QStringList names;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            names << it.key();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            names << it.key();
    return names;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A folder of what a teacher's disk holds, beside a class folder the journal reads.
class OutputRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ::chmod(encoded(tmp_.path()).constData(), 0777);
        put(at("class/Иванов.txt"), resultsFile(QStringLiteral("Иванов")));
        put(at("class/итоги.csv"), "\xEF\xBB\xBF\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB,\r\n");
        put(at("class/Сидоров.csv"), resultsFile(QStringLiteral("Сидоров")));
        put(at("Васильев.txt"), resultsFile(QStringLiteral("Васильев")));
        put(at("Петров.csv"), resultsFile(QStringLiteral("Петров"))); // renamed by hand
        put(at("заметки"), "купить мел\n");
        put(at("заметки.txt"), "купить мел\n");
        put(at("ЗАМЕТКИ.TEXT"), "купить мел\n");
        put(at("список.csv"), "Иванов Ан\t7А\n");
        for (const char* name : {"old.csv", "old.png", "old.xlsx", "old.pdf", "OLD.CSV"})
            put(at(name), "earlier output");
        for (const char* folder : {"", "class"})
            ::chmod(encoded(at(folder)).constData(), 0777);
        QDir().mkpath(at("папка"));
        ASSERT_TRUE(QFile::link(at("Васильев.txt"), at("к Васильеву.csv")));
        ASSERT_TRUE(QFile::link(at("заметки.txt"), at("к заметкам.csv")));
        ASSERT_TRUE(QFile::link(at("old.csv"), at("к таблице.csv")));
        ASSERT_TRUE(QFile::link(tmp_.path(), at("ссылка на папку")));
        // Links that lead nowhere yet: a save makes their target.
        ASSERT_TRUE(QFile::link(at("class/Новый"), at("к новому в классе.csv")));
        ASSERT_TRUE(QFile::link(at("новый.csv"), at("к новому.xlsx")));
        ASSERT_EQ(::link(encoded(at("class/Иванов.txt")).constData(),
                         encoded(at("Иванов.csv")).constData()),
                  0);
        ASSERT_EQ(::link(encoded(at("old.csv")).constData(), encoded(at("копия.csv")).constData()),
                  0);
        ASSERT_EQ(::mkfifo(encoded(at("канал")).constData(), 0666), 0);
        ::chmod(encoded(at("канал")).constData(), 0666);
    }

    QString at(const char* name) const {
        return name[0] ? tmp_.path() + u'/' + QString::fromUtf8(name) : tmp_.path();
    }

    QTemporaryDir tmp_;
};

// The rule as both the command line and the window apply it.
TEST_F(OutputRules, WhatAnOutputMayReplace) {
    const Journal journal = ReadJournal({at("class")});
    ASSERT_EQ(journal.pupils.size(), 1u);
    const QString roster = at("список.csv");
    struct Case {
        const char* path;
        OutputKind kind;
        const char* refusal; // what the refusal says; empty: written
    };
    using enum OutputKind;
    const std::vector<Case> cases = {
        // What the run reads, by any name.
        {"class/Иванов.txt", Table, "файл, который читает журнал"},
        {"Иванов.csv", Table, "файл, который читает журнал"},
        {"список.csv", Table, "список класса"},
        // A pupil's file the run does not read: the shell's "*.txt" after --csv.
        {"Васильев.txt", Table, "файл результатов ученика"},
        {"Петров.csv", Table, "файл результатов ученика"},
        {"к Васильеву.csv", Table, "файл результатов ученика"},
        {"class/Сидоров.csv", Table, "файл результатов ученика"},
        // Named as results are, whatever they hold.
        {"заметки", Table, "имя как у файла результатов"},
        {"заметки.txt", Workbook, "имя как у файла результатов"},
        {"ЗАМЕТКИ.TEXT", Report, "имя как у файла результатов"},
        {"к заметкам.csv", Table, "имя как у файла результатов"},
        // Each output replaces only its own kind.
        {"old.csv", Table, ""},
        {"OLD.CSV", Table, ""},
        {"old.png", Chart, ""},
        {"old.xlsx", Workbook, ""},
        {"old.pdf", Report, ""},
        {"к таблице.csv", Table, ""},
        {"копия.csv", Table, ""},
        {"old.png", Table, "не файл .csv"},
        {"old.csv", Chart, "не файл .png"},
        {"old.pdf", Workbook, "не файл .xlsx"},
        {"old.xlsx", Report, "не файл .pdf"},
        // An earlier export in the folder read: never a pupil's, so written again.
        {"class/итоги.csv", Table, ""},
        // Files yet to be made.
        {"новый.csv", Table, ""},
        {"новый.txt", Table, ""},
        {"class/новый.csv", Table, ""},
        {"class/новый.xlsx", Workbook, ""},
        {"class/Новый", Table, "лежит в читаемой папке"},
        {"ссылка на папку/class/новый.txt", Table, "лежит в читаемой папке"},
        {"к новому в классе.csv", Table, "лежит в читаемой папке"},
        // Not a file.
        {"папка", Table, "папка, а не файл"},
        {"канал", Table, ""},
    };
    for (const Case& c : cases) {
        const QString path = at(c.path);
        SCOPED_TRACE(QStringLiteral("%1 as .%2").arg(path, OutputSuffix(c.kind)).toStdString());
        const QString conflict = OutputConflict(path, c.kind, journal, roster);
        if (!*c.refusal) {
            EXPECT_EQ(conflict, QString());
            continue;
        }
        EXPECT_TRUE(conflict.startsWith(path + u' ')) << conflict.toStdString();
        EXPECT_TRUE(conflict.contains(QString::fromUtf8(c.refusal))) << conflict.toStdString();
    }
    // Without the class list given, its file is one more CSV.
    EXPECT_EQ(OutputConflict(roster, Table, journal), QString());
    // A character device is written into where it stands.
    EXPECT_EQ(OutputConflict(QStringLiteral("/dev/null"), Report, journal), QString());
}

// The folder read: the earlier export neither a pupil nor held as read; a results file under an
// output's name listed with its reason, not counted.
TEST_F(OutputRules, OutputsInTheFolderAreNeverPupils) {
    const Journal journal = ReadJournal({at("class")});
    ASSERT_EQ(journal.pupils.size(), 1u);
    EXPECT_EQ(journal.pupils.front().file, at("class/Иванов.txt"));
    ASSERT_EQ(journal.skipped.size(), 1u);
    EXPECT_EQ(journal.skipped.front().file, at("class/Сидоров.csv"));
    EXPECT_TRUE(journal.skipped.front().reason.contains(QStringLiteral("расширением .csv")))
        << journal.skipped.front().reason.toStdString();
    // Named on its own, a file is read whatever its name.
    EXPECT_EQ(ReadJournal({at("Петров.csv")}).pupils.size(), 1u);
}

TEST_F(OutputRules, TwoOutputsThatAreOneFile) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"old.csv", "old.csv", true},
        {"old.csv", "копия.csv", true},               // a hard link
        {"old.csv", "к таблице.csv", true},           // a symbolic link
        {"old.csv", "ссылка на папку/old.csv", true}, // through a linked folder
        {"новый.csv", "ссылка на папку/новый.csv", true},
        {"новый.csv", "class/../новый.csv", true},
        {"новый.csv", "к новому.xlsx", true}, // a link to a file yet to be made
        {"old.csv", "old.png", false},
        {"новый.csv", "новый.xlsx", false},
        {"old.csv", "новый.csv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        EXPECT_EQ(SameOutputFile(at(c.a), at(c.b)), c.same);
        EXPECT_EQ(SameOutputFile(at(c.b), at(c.a)), c.same);
    }
    // Relative to the working folder, as a shell gives them.
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(at("class")));
    EXPECT_TRUE(SameOutputFile(QStringLiteral("новый.csv"), at("class/новый.csv")));
    EXPECT_TRUE(SameOutputFile(QStringLiteral("../old.csv"), at("к таблице.csv")));
    QDir::setCurrent(here);
}

// Refused before anything is written, whatever else the command line asks for; as the caller
// (root, in a test run as root) and as a user without rights.
TEST_F(OutputRules, CommandLineRefusesBeforeWriting) {
    const QString csv = QStringLiteral("--csv");
    const QString xlsx = QStringLiteral("--xlsx");
    const QString roster = QStringLiteral("--roster");
    put(at("список.xlsx"), "Иванов Ан\t7А\n");
    ASSERT_EQ(::link(encoded(at("список.csv")).constData(), encoded(at("список2.csv")).constData()),
              0);
    struct Case {
        const char* name;
        QStringList args;
        QString refusal; // what standard error holds
    };
    const std::vector<Case> cases = {
        {"the shell's *.txt: the first pupil's file taken for the output",
         {csv, at("Васильев.txt"), at("заметки.txt"), at("class")},
         at("Васильев.txt") + QStringLiteral(" — файл результатов ученика")},
        {"a file without an extension",
         {csv, at("заметки"), at("class")},
         at("заметки") + QStringLiteral(" — имя как у файла результатов")},
        {"the class list as the table",
         {roster, at("список.csv"), csv, at("список.csv"), at("class")},
         at("список.csv") + QStringLiteral(" — список класса")},
        {"the class list as the workbook",
         {roster, at("список.xlsx"), xlsx, at("список.xlsx"), at("class")},
         at("список.xlsx") + QStringLiteral(" — список класса")},
        {"the class list by another name",
         {roster, at("список.csv"), csv, at("список2.csv"), at("class")},
         at("список2.csv") + QStringLiteral(" — список класса")},
        {"a table over a picture",
         {csv, at("old.png"), at("class")},
         at("old.png") + QStringLiteral(" — не файл .csv")},
        {"one file through a symbolic link",
         {csv, at("old.csv"), xlsx, at("к таблице.csv"), at("class")},
         QStringLiteral("--csv и --xlsx указаны в один файл")},
        {"one file through a hard link",
         {csv, at("old.csv"), xlsx, at("копия.csv"), at("class")},
         QStringLiteral("--csv и --xlsx указаны в один файл")},
        {"one new file through a linked folder",
         {csv, at("новый.csv"), xlsx, at("ссылка на папку/новый.csv"), at("class")},
         QStringLiteral("--csv и --xlsx указаны в один файл")},
    };
    for (const As as : {As::Caller, As::UserWithoutRights}) {
        SCOPED_TRACE(as == As::Caller ? "as the caller" : "as a user without rights");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QMap<QString, QByteArray> before = snapshot(at(""));
            const ProgramRun run =
                RunJournal(c.args + QStringList{QStringLiteral("--pdf"), at("отчёт.pdf")}, as);
            EXPECT_EQ(run.exitCode, 2) << run.error.toStdString();
            EXPECT_TRUE(run.error.contains(c.refusal)) << run.error.toStdString();
            EXPECT_EQ(changed(before, snapshot(at(""))), QStringList());
        }
    }
}

// The same export into the folder it reads, twice: written both times, never read as a pupil.
TEST_F(OutputRules, SameExportTwice) {
    const QString out = at("class/итоги.csv");
    for (const As as : {As::Caller, As::UserWithoutRights}) {
        SCOPED_TRACE(as == As::Caller ? "as the caller" : "as a user without rights");
        // The other user's files are theirs: this one starts afresh.
        QFile::remove(out);
        QFile::remove(at("class/итоги.xlsx"));
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(QStringLiteral("run %1").arg(time).toStdString());
            const ProgramRun run =
                RunJournal({QStringLiteral("--csv"), out, QStringLiteral("--xlsx"),
                            at("class/итоги.xlsx"), at("class")},
                           as);
            EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
            // The pupil, and the results file under a table's name listed, not counted.
            EXPECT_TRUE(
                run.outText().startsWith(QStringLiteral("Прочитано файлов: 1, пропущено: 1,")))
                << run.outText().toStdString();
            EXPECT_TRUE(readFile(out).startsWith("\xEF\xBB\xBF"
                                                 "Файл,"));
            EXPECT_TRUE(readFile(at("class/итоги.xlsx")).startsWith("PK"));
        }
    }
}

// A pipe named for the output that no one reads from: said at once, not waited on for ever. A
// pipe with a reader is written into (JournalTest's OutputsNeverDestroy).
TEST_F(OutputRules, PipeWithoutReader) {
    for (const As as : {As::Caller, As::UserWithoutRights}) {
        SCOPED_TRACE(as == As::Caller ? "as the caller" : "as a user without rights");
        const ProgramRun run = RunJournal({QStringLiteral("--csv"), at("канал"), at("class")}, as);
        EXPECT_EQ(run.exitCode, 2) << run.error.toStdString();
        EXPECT_TRUE(run.error.contains(QStringLiteral("никто не читает из канала ") + at("канал")))
            << run.error.toStdString();
        struct stat st {};
        EXPECT_EQ(::lstat(encoded(at("канал")).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

ModalScript::Action chooseFile(const QString& path) {
    return [path](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // Later: the replace question it asks is answered by the script too.
        QTimer::singleShot(0, d, [d] { d->accept(); });
    };
}

// The window's saves by the same rule: the class list kept though Qt's "replace?" was answered
// yes, and when the report is printed to a file; the table saved twice into the folder shown.
TEST_F(OutputRules, WindowSaves) {
    InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
    JournalWindow window;
    window.show();
    const QString list = at("список.csv");
    ASSERT_EQ(window.Settings()->LoadRoster(list), QString());
    window.Load({at("class")});
    auto loaded = [&window] {
        return waitUntil([&window] { return !window.Loading(); }, std::chrono::minutes(1));
    };
    ASSERT_TRUE(loaded());
    auto* saveTable = window.findChild<QPushButton*>(QStringLiteral("saveTable"));
    const QByteArray before = readFile(list);
    {
        ModalScript refused;
        refused.then(chooseFile(list))
            .then(PressLabelled(QStringLiteral("Да")))
            .then(PressLabelled(QStringLiteral("OK")));
        saveTable->click();
        ASSERT_TRUE(refused.done());
        ASSERT_EQ(refused.seen().size(), 3u);
        EXPECT_TRUE(refused.seen()[2].text.contains(list + QStringLiteral(" — список класса")))
            << refused.seen()[2].text.toStdString();
    }
    EXPECT_EQ(readFile(list), before);

    // Printed to a file over the class list: refused the same way.
    {
        ModalScript refused;
        refused
            .then([&list](QDialog* d) {
                auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
                ASSERT_TRUE(printers);
                printers->setCurrentIndex(printers->count() - 1); // "print to file"
                d->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(list);
                QTimer::singleShot(0, d, [d] { d->accept(); });
            })
            .then(PressLabelled(QStringLiteral("OK")));
        window.findChild<QPushButton*>(QStringLiteral("printReport"))->click();
        ASSERT_TRUE(refused.done());
        ASSERT_EQ(refused.seen().size(), 2u);
        EXPECT_TRUE(refused.seen()[1].text.contains(list + QStringLiteral(" — список класса")))
            << refused.seen()[1].text.toStdString();
    }
    EXPECT_EQ(readFile(list), before);

    // The earlier export in the folder is there from the start; the folder is read again
    // before each save, as a watched folder would be.
    const QString out = at("class/итоги.csv");
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(QStringLiteral("save %1").arg(time).toStdString());
        window.Load({at("class")});
        ASSERT_TRUE(loaded());
        auto inode = [&out] {
            struct stat st {};
            return ::stat(encoded(out).constData(), &st) == 0 ? st.st_ino : 0;
        };
        const ino_t earlier = inode();
        ModalScript saved;
        saved.then(chooseFile(out)).then(PressLabelled(QStringLiteral("Да")));
        saveTable->click();
        EXPECT_TRUE(saved.done());
        EXPECT_EQ(saved.seen().size(), 2u) << "a box beyond the dialog's";
        const QByteArray now = readFile(out);
        EXPECT_TRUE(now.startsWith("\xEF\xBB\xBF"
                                   "Файл,Ученик,"))
            << now.left(40).toStdString();
        EXPECT_NE(inode(), earlier) << "not written again";
    }
}

// What the writer reports for a failure, the reasons a failed save may pass, and the leftovers
// it must not leave: the rules of the quiz's results file, for the journal's outputs.
struct WriteFault {
    int code;
    const char* reason; // what the teacher reads after the file's name
};
const WriteFault kWriteFaults[] = {{EIO, "ошибка ввода-вывода"},
                                   {ENOSPC, "нет места на диске"},
                                   {EACCES, "нет доступа"},
                                   {EDQUOT, "превышена квота диска"}};

bool temporaryCopy(const std::string& path) {
    return path.find("/.suvelar-") != std::string::npos;
}

// Failures a save gets past: closing the unwritten probe of an earlier file; a refused swap
// made again; a folder that takes no new file while the earlier file may be written (written
// where it stands), a link that cannot be followed (the same), a file not found (a new one).
bool passes(const FaultyFileSystem::Call& step, int code, bool earlier) {
    using Op = FaultyFileSystem::Op;
    return (step.op == Op::Close && !temporaryCopy(step.path)) ||
           (step.op == Op::Rename && (code == EIO || code == ENOENT)) ||
           (earlier && step.op == Op::Open && temporaryCopy(step.path) && code == EACCES) ||
           step.op == Op::Realpath || step.op == Op::Stat ||
           (step.op == Op::Lstat && code == ENOENT);
}

QStringList hiddenIn(const QString& folder) {
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Each of the four outputs, over no file, an earlier one and a link to one, with each system
// call of the save failing in turn: the failure is said with the system's reason, the earlier
// file keeps its bytes, no copy is left, and a save that gets past the failure is whole.
TEST_F(OutputRules, EachFailedCallKeepsTheEarlierOutput) {
    const Journal journal = ReadJournal({at("class")});
    ASSERT_EQ(journal.pupils.size(), 1u);
    std::vector<const PupilResult*> results;
    for (const PupilResult& p : journal.pupils)
        results.push_back(&p);
    const AnalysisSettings settings;
    const ClassAnalysis analysis = Analyze(results, settings);
    QString error;
    const struct {
        OutputKind kind;
        QByteArray bytes;
    } outputs[] = {{OutputKind::Table, AnalysisCsv(analysis)},
                   {OutputKind::Chart, AnswerChartPng(analysis.summary)},
                   {OutputKind::Workbook, WorkbookXlsx(analysis, &error)},
                   {OutputKind::Report, ReportPdf(analysis, settings)}};
    const QByteArray earlier = "earlier output";
    const QString folder = at("saves");
    ASSERT_TRUE(QDir().mkpath(folder));
    enum class Earlier { None, File, Link };
    int faults = 0;
    for (const auto& output : outputs) {
        ASSERT_GT(output.bytes.size(), 100) << error.toStdString();
        const QString suffix = OutputSuffix(output.kind);
        const QString target = folder + QStringLiteral("/итоги.") + suffix;
        const QString linked = folder + QStringLiteral("/прежние.") + suffix;
        for (const Earlier earlierIs : {Earlier::None, Earlier::File, Earlier::Link}) {
            auto restore = [&] {
                QFile::remove(target);
                QFile::remove(linked);
                if (earlierIs == Earlier::File)
                    put(target, earlier);
                if (earlierIs == Earlier::Link) {
                    put(linked, earlier);
                    ASSERT_TRUE(QFile::link(linked, target));
                }
            };
            auto saved = [&] {
                EXPECT_EQ(readFile(target), output.bytes);
                EXPECT_EQ(QFileInfo(target).isSymLink(), earlierIs == Earlier::Link);
                EXPECT_EQ(hiddenIn(folder), QStringList());
            };
            restore();
            auto clean = FaultyFileSystem::NthCall(0, 0);
            ASSERT_EQ(SaveWhole(target, output.bytes, clean), QString());
            saved();
            const std::vector<FaultyFileSystem::Call> steps = clean.calls;
            ASSERT_FALSE(steps.empty());
            for (size_t n = 1; n <= steps.size(); ++n)
                for (const WriteFault& fault : kWriteFaults) {
                    SCOPED_TRACE(testing::Message()
                                 << suffix.toStdString() << ", earlier " << int(earlierIs)
                                 << ", call " << n << " of " << steps.size() << " fails with "
                                 << fault.code);
                    restore();
                    const auto before = snapshot(folder);
                    auto fs = FaultyFileSystem::NthCall(n, fault.code);
                    const QString said = SaveWhole(target, output.bytes, fs);
                    ++faults;
                    if (passes(steps[n - 1], fault.code, earlierIs != Earlier::None)) {
                        EXPECT_EQ(said, QString());
                        saved();
                        continue;
                    }
                    EXPECT_EQ(said, QString::fromUtf8(fault.reason));
                    EXPECT_EQ(snapshot(folder), before);
                }
        }
    }
    RecordProperty("faults", faults);
}

// A file with a second name is written where it stands: both names keep the new bytes, as the
// quiz's results file does.
TEST_F(OutputRules, SecondNameOfAnOutputKeepsIt) {
    ASSERT_EQ(SaveWhole(at("копия.csv"), "new table"), QString());
    EXPECT_EQ(readFile(at("old.csv")), "new table");
    EXPECT_EQ(readFile(at("копия.csv")), "new table");
    struct stat st {};
    ASSERT_EQ(::stat(encoded(at("old.csv")).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}

// A file server that replaces in two steps, deleting the earlier file first, and refuses the
// second, where writing the file anew fails too.
class ServerLosesTheFile : public FileSystem {
public:
    int Rename(const char*, const char* to) override {
        ::unlink(to);
        errno = EBUSY;
        return -1;
    }
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_EXCL) && !temporaryCopy(path)) {
            errno = EIO;
            return -1;
        }
        return FileSystem::Open(path, flags, mode);
    }
    void Pause(std::chrono::milliseconds) override {}
};

// The new output left only under its hidden name: the teacher is told where it is, and the
// next save puts it in place and takes the copy away.
TEST_F(OutputRules, OutputLeftUnderAHiddenNameIsSaid) {
    ServerLosesTheFile server;
    const QString said = SaveWhole(at("old.png"), "new chart", server);
    const QStringList hidden = hiddenIn(at(""));
    ASSERT_EQ(hidden.size(), 1) << said.toStdString();
    EXPECT_EQ(said, QStringLiteral("файл занят; прежнего файла больше нет, новый остался в файле "
                                   "%1 рядом с ним: сохраните ещё раз")
                        .arg(hidden[0]));
    EXPECT_EQ(readFile(at("") + u'/' + hidden[0]), "new chart");
    EXPECT_EQ(SaveWhole(at("old.png"), "new chart"), QString());
    EXPECT_EQ(readFile(at("old.png")), "new chart");
    EXPECT_EQ(hiddenIn(at("")), QStringList());
}

// The window's save of the table with each call of the writer failing in turn: the box names
// the file and the system's reason, and the earlier table stays as it was.
TEST_F(OutputRules, WindowSaysFailedSaves) {
    InstallQtTranslations(QLocale(QLocale::Russian, QLocale::Russia));
    JournalWindow window;
    window.show();
    window.Load({at("class")}, false);
    ASSERT_TRUE(waitUntil([&window] { return !window.Loading(); }, std::chrono::minutes(1)));
    auto* saveTable = window.findChild<QPushButton*>(QStringLiteral("saveTable"));
    const QString out = at("таблица.csv");
    const QByteArray earlier = "earlier table";
    put(out, earlier);
    auto clean = FaultyFileSystem::NthCall(0, 0);
    window.SaveThrough(clean);
    {
        ModalScript saved;
        saved.then(chooseFile(out)).then(PressLabelled(QStringLiteral("Да")));
        saveTable->click();
        ASSERT_TRUE(saved.done());
        EXPECT_EQ(saved.seen().size(), 2u) << "a box beyond the dialog's";
    }
    const QByteArray table = readFile(out);
    ASSERT_TRUE(table.startsWith("\xEF\xBB\xBF")) << table.left(40).toStdString();
    const std::vector<FaultyFileSystem::Call> steps = clean.calls;
    ASSERT_FALSE(steps.empty()) << "saved past the file system given";
    const WriteFault& fault = kWriteFaults[0];
    for (size_t n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "call " << n << " of " << steps.size());
        put(out, earlier);
        auto fs = FaultyFileSystem::NthCall(n, fault.code);
        window.SaveThrough(fs);
        const bool passed = passes(steps[n - 1], fault.code, true);
        ModalScript script;
        script.then(chooseFile(out)).then(PressLabelled(QStringLiteral("Да")));
        if (!passed)
            script.then(PressLabelled(QStringLiteral("OK")));
        saveTable->click();
        ASSERT_TRUE(script.done());
        if (passed) {
            EXPECT_EQ(script.seen().size(), 2u);
            EXPECT_EQ(readFile(out), table);
            continue;
        }
        ASSERT_EQ(script.seen().size(), 3u);
        EXPECT_EQ(script.seen()[2].text, QStringLiteral("Не удалось записать %1: %2.")
                                             .arg(out, QString::fromUtf8(fault.reason)));
        EXPECT_EQ(readFile(out), earlier);
        EXPECT_EQ(hiddenIn(at("")), QStringList());
    }

    // The report printed to a file goes through the writer too: a failed flush to disk keeps
    // the earlier report, and the next print replaces it.
    const QString report = at("old.pdf");
    auto printTo = [&](const QStringList& boxes) {
        ModalScript script;
        script.then([&report](QDialog* d) {
            auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
            ASSERT_TRUE(printers);
            printers->setCurrentIndex(printers->count() - 1); // "print to file"
            d->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(report);
            QTimer::singleShot(0, d, [d] { d->accept(); });
        });
        for (const QString& box : boxes)
            script.then(PressLabelled(box));
        window.findChild<QPushButton*>(QStringLiteral("printReport"))->click();
        EXPECT_TRUE(script.done());
        return script.seen();
    };
    auto fsync = FaultyFileSystem::NthOf(FaultyFileSystem::Op::Fsync, 1, EIO);
    window.SaveThrough(fsync);
    const auto seen = printTo({QStringLiteral("OK")});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text,
              QStringLiteral("Не удалось записать %1: ошибка ввода-вывода.").arg(report));
    EXPECT_EQ(readFile(report), "earlier output");
    auto clean2 = FaultyFileSystem::NthCall(0, 0);
    window.SaveThrough(clean2);
    EXPECT_EQ(printTo({}).size(), 1u);
    EXPECT_TRUE(readFile(report).startsWith("%PDF-"));
    EXPECT_EQ(clean2.count(FaultyFileSystem::Op::Rename), 1u);
    EXPECT_EQ(hiddenIn(at("")), QStringList());
}

// The command line, its output failing for real: writing past a file size limit (the signal
// ignored, as a shell's "trap '' XFSZ" does) and an earlier chart the user may not write. Exit
// code 2, the file named with the reason, the earlier chart kept, no copy left.
TEST_F(OutputRules, CommandLineSaysAFailedSave) {
    const QString out = at("old.png");
    const QByteArray earlier = readFile(out);
    const struct {
        const char* name;
        bool sizeLimit;
        bool readOnly; // the chart, and the run as a user without rights when the tests are root
        const char* reason;
    } cases[] = {{"file size limit", true, false, "файл слишком большой"},
                 {"earlier chart read-only", false, true, "нет доступа"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(out, earlier);
        if (c.readOnly) {
            ASSERT_EQ(::chmod(encoded(out).constData(), 0444), 0);
        }
        QProcess program;
        if (c.sizeLimit)
            program.setChildProcessModifier([] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{256, 256};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        const QStringList args = {QStringLiteral("--chart"), out, at("class")};
        const QString journal = QString::fromUtf8(JOURNAL_PROGRAM);
        if (c.readOnly && ::geteuid() == 0)
            program.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"),
                                                                 QStringLiteral("--regid=nogroup"),
                                                                 QStringLiteral("--clear-groups"),
                                                                 QStringLiteral("--"), journal} +
                                                         args);
        else
            program.start(journal, args);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), 2) << said.toStdString();
        EXPECT_TRUE(said.contains(
            QStringLiteral("не удалось записать %1: %2").arg(out, QString::fromUtf8(c.reason))))
            << said.toStdString();
        EXPECT_EQ(readFile(out), earlier);
        EXPECT_EQ(hiddenIn(at("")), QStringList());
    }
}

} // namespace
