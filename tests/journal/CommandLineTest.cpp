// The real program's command line: exit codes and messages, outputs that never replace what
// was read, a device or a pipe, and a folder it cannot enter.
#include "EngineSupport.h"
#include "FolderSnapshot.h"
#include "JournalRun.h"
#include "ResultsFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <utility>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

// A PNG's width and height, from its header (read here without Qt Gui); zero when the bytes
// are no PNG.
std::pair<quint32, quint32> pngSize(const QByteArray& bytes) {
    // Signature, then the IHDR chunk: bytes 0-7 are the signature, 8-11 the chunk's length, 12-15
    // its type, 16-19 the width and 20-23 the height. Hence 24 bytes are the least that can be
    // read here, and the size test has to come before the reads at 16 and 20.
    if (!bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return {0, 0};
    // PNG stores its numbers with the high byte first, so they are converted rather than copied:
    // 00 00 03 C0 at offset 16 reads as 960.
    return {qFromBigEndian<quint32>(bytes.constData() + 16),
            qFromBigEndian<quint32>(bytes.constData() + 20)};
}

// The command line, as a script runs it.
TEST(JournalCommandLine, CommandLine) {
    QTemporaryDir dir;
    // One results file and one file of a single line, so a run over this folder counts 1 read and
    // 1 skipped. The folder named junk below has nothing readable, which gives the run that ends
    // with exit code 1.
    const QString good = dir.filePath(QStringLiteral("class"));
    writeFile(good + QStringLiteral("/Иванов.txt"), savedByQuiz(kIvanov));
    writeFile(good + QStringLiteral("/junk.txt"), "junk");
    const QString junk = dir.filePath(QStringLiteral("junk"));
    writeFile(junk + QStringLiteral("/a.txt"), "a\r\n");
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    const QString png = dir.filePath(QStringLiteral("out.png"));
    // The parent folders are left unmade, so this path serves two cases: an output that cannot be
    // written and a class list that does not exist.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/out.csv"));
    const QString usage = QStringLiteral("Запуск: suvelar-journal");
    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    // The cases fill this by position, so the order of the fields matters. The display comes last
    // because it has a default that most cases leave out.
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        // Matched as a prefix, while the error below is matched anywhere in the text. Left empty,
        // either one checks nothing, since any text starts with and contains an empty one.
        QString out;   // what standard output starts with
        QString error; // what standard error holds
        // Line ends counted with the header: 1 is a header alone, 2 a header and one pupil.
        int csvLines;  // -1: no CSV written
        RunDisplay display = RunDisplay::Given;
    };
    const QString csvOption = QStringLiteral("--csv");
    // Exit code 0 means that something was read or help was asked for, 1 that no file could be
    // read although the table is still written, 2 that the command line was refused or an output
    // could not be written. In the last case the marks 95,89,50 meet a pupil at 89 percent: below
    // 95 but not below 89, so he gets a 4, and the average of that single mark is 4,0.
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
#ifndef _WIN32 // Windows always has its desktop to open the window on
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
#endif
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
        // The cases share these paths. Without the removal a table left by an earlier case would
        // pass for this one's, or fail a case that expects none.
        QFile::remove(csv);
        QFile::remove(png);
        const ProgramRun run = RunJournal(c.args, As::Caller, c.display);
        const QString out = QString::fromUtf8(run.out);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error.toStdString();
        EXPECT_TRUE(out.startsWith(c.out)) << out.toStdString();
        EXPECT_TRUE(run.error.contains(c.error)) << run.error.toStdString();
        // A usage error says how the program is used, in Russian.
        if (c.exitCode == 2 && !run.error.contains(QStringLiteral("не удалось записать"))) {
            // A failed write also exits with 2, but the command line itself was sound, so the
            // condition above leaves it out. Either of the two Russian headings is accepted.
            EXPECT_TRUE(run.error.contains(usage) ||
                        run.error.contains(QStringLiteral("Использование: ")))
                << run.error.toStdString();
        }
        // Checked after successful runs as well as refused ones.
        EXPECT_FALSE(run.error.contains(QStringLiteral("Usage"))) << run.error.toStdString();
        // The workbook is a zip, the report a PDF; their clients read them in journal_outputs.
        EXPECT_EQ(readFile(xlsx).startsWith("PK\x03\x04"), c.args.contains(xlsx));
        // Both checks work in two directions. A missing file reads as "<unreadable>", which starts
        // with neither mark, so a case that does not name the file expects false and one that
        // names it expects true.
        EXPECT_EQ(readFile(pdf).startsWith("%PDF-"), c.args.contains(pdf));
        // Removed after the checks, so that the next case does not find this one's workbook or
        // report and take it for its own.
        QFile::remove(xlsx);
        QFile::remove(pdf);
        // A run that is refused must not leave even an empty table behind. The byte checks below
        // have nothing to read then.
        if (c.csvLines < 0) {
            EXPECT_FALSE(QFile::exists(csv));
            continue;
        }
        const QByteArray bytes = readFile(csv);
        // The UTF-8 byte-order mark has to come before the first column's name.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                     "Файл,Ученик,Класс,"))
            << bytes.left(40).toStdString();
        // Skipped files get no line of their own: the folder with one good and one junk file gives
        // 2, the folder with junk alone gives 1.
        EXPECT_EQ(bytes.count("\r\n"), c.csvLines);
        if (c.args.contains(png)) {
            // A chart that was not written fails here too, because "<unreadable>" has no PNG
            // signature and pngSize returns zeros for it.
            EXPECT_EQ(pngSize(readFile(png)), std::make_pair(960u, 420u));
        }
    }
}

#ifndef _WIN32 // links, FIFOs, device nodes, chmod and a user without rights: POSIX by nature
// No output, however mistaken, replaces what the run reads, a device or a pipe; as the caller
// (root, in a test run as root) and as a user without rights.
TEST(JournalCommandLine, OutputsNeverDestroy) {
    // This is about the test process, not about the user the program runs as. Making device nodes
    // takes root, so it decides whether the nodes exist and whether the cases that name them run.
    const bool root = ::geteuid() == 0;
    for (const As as : {As::Caller, As::UserWithoutRights}) {
        SCOPED_TRACE(as == As::Caller ? "as the caller" : "as a user without rights");
        // A new folder for each user, so what the first round writes cannot affect the second.
        QTemporaryDir tmp;
        // QTemporaryDir makes its folder for the owner alone. It is opened to all, or the user
        // without rights could not enter it or create an output there.
        const QString dir = tmp.path();
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        const QString folder = dir + QStringLiteral("/class");
        const QString ivanov = folder + QStringLiteral("/Иванов.txt");
        const QString petrov = folder + QStringLiteral("/Петров.txt");
        writeFile(ivanov, savedByQuiz(kIvanov));
        writeFile(petrov, savedByQuiz(kIvanov));
        // Everything is writable by everyone, so when an output is refused it is the program that
        // refuses, not the file system.
        for (const QString& path : {folder, ivanov, petrov})
            ::chmod(QFile::encodeName(path).constData(), path == folder ? 0777 : 0666);
        auto at = [&dir](const char* name) { return dir + u'/' + QString::fromUtf8(name); };
        // A symbolic link: its own path differs from that of the file read, and following it leads
        // to Иванов.txt.
        ASSERT_TRUE(QFile::link(ivanov, at("link.csv")));
        // A hard link: a second name of equal standing for Петров.txt. There is no link to follow,
        // so comparing resolved paths would not show that both are one file.
        ASSERT_EQ(::link(QFile::encodeName(petrov).constData(),
                         QFile::encodeName(at("hard.csv")).constData()),
                  0);
        // The mode given here is cut down by the process's umask, so it is set again below. The
        // device node does the same.
        ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0666), 0);
        ::chmod(QFile::encodeName(at("fifo")).constData(), 0666);
        if (root) {
            // A null device of the test's own: were the program to replace its output, this node
            // would go and not the system's.
            ASSERT_EQ(
                ::mknod(QFile::encodeName(at("null")).constData(), S_IFCHR | 0666, makedev(1, 3)),
                0);
            ::chmod(QFile::encodeName(at("null")).constData(), 0666);
            // A loop device's number: refused before anything opens it.
            ASSERT_EQ(
                ::mknod(QFile::encodeName(at("disk")).constData(), S_IFBLK | 0600, makedev(7, 250)),
                0);
        }
        // Taken once the links are in place and before the first run. Each case is compared with
        // this same state, so a change made by one case cannot become the starting point of the
        // next.
        const QMap<QString, QByteArray> before = snapshot(folder);
        // Uses lstat, which does not follow links, so a link replaced by a plain file shows up as
        // a change of type. A path that is gone gives 0, which equals none of the types expected
        // below.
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
        // The two new files in the folder differ by name: one without an extension could be taken
        // for a pupil's results at the next reading and is refused, while a .csv is allowed. That
        // .csv then stays for the later cases, which still count 2 files read.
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
            // With root the device cases run in both rounds, as the user without rights too.
            if (c.needsRoot && !root)
                continue;
            const ProgramRun run = RunJournal(c.args, as);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.error.toStdString();
            EXPECT_TRUE(run.error.contains(c.error)) << run.error.toStdString();
            // Standard output then carries the table from its first byte, which is why these cases
            // look for the summary on standard error.
            if (c.args.contains(QStringLiteral("-")) ||
                c.args.contains(QStringLiteral("/dev/stdout"))) {
                EXPECT_TRUE(run.out.startsWith("\xEF\xBB\xBF"
                                               "Файл,"))
                    << run.out.left(40).toStdString();
            }
            QMap<QString, QByteArray> now = snapshot(folder);
            // The one addition allowed. Before the case that writes it, the removal does nothing;
            // a changed, missing or other new file still makes the maps differ.
            now.remove(QStringLiteral("итог.csv"));
            EXPECT_EQ(now, before);
        }
        // Shows that the permitted table really was written, since its name was taken out of the
        // comparison above.
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/итог.csv")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Новый")));
        // The types are checked after all the cases: an output written to a temporary file and
        // renamed over the path would leave a regular file here.
        EXPECT_EQ(mode(at("link.csv")), unsigned(S_IFLNK));
        if (root) {
            EXPECT_EQ(mode(at("null")), unsigned(S_IFCHR));
            EXPECT_EQ(mode(at("disk")), unsigned(S_IFBLK));
        }

        // A pipe is written into, not replaced: a reader at its other end gets the chart.
        QByteArray piped;
        // Opening a FIFO for reading waits until a writer opens it, so the reader needs a thread
        // of its own, started before the program. Its readAll ends when the program closes the
        // pipe.
        std::thread reader([&] {
            QFile fifo(at("fifo"));
            if (fifo.open(QIODevice::ReadOnly))
                piped = fifo.readAll();
        });
        const ProgramRun run = RunJournal({chart, at("fifo"), folder}, as);
        // Joined before piped is looked at, since the thread writes that variable without a lock.
        reader.join();
        EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
        EXPECT_TRUE(piped.startsWith("\x89PNG")) << piped.size();
        EXPECT_EQ(mode(at("fifo")), unsigned(S_IFIFO));
    }
}

// Folders a user cannot enter are named: as a user without rights (a test run as root takes
// one), since root enters them all.
TEST(JournalCommandLine, UnreadableFolderIsListed) {
    QTemporaryDir tmp;
    // Opened for entering and reading, as QTemporaryDir keeps its folder to the owner. The table
    // goes to standard output, so no right to write is needed.
    const QString dir = tmp.path();
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    writeFile(dir + QStringLiteral("/class/Иванов.txt"), savedByQuiz(kIvanov));
    // Written while the folder can still be entered; its mode drops to 0 just before the run.
    writeFile(dir + QStringLiteral("/class/locked/Петров.txt"), savedByQuiz(kIvanov));
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class")).constData(), 0755);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/Иванов.txt")).constData(), 0644);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/locked")).constData(), 0);
    const ProgramRun run =
        RunJournal({QStringLiteral("--csv"), QStringLiteral("-"), dir + QStringLiteral("/class")},
                   As::UserWithoutRights);
    ::chmod(QFile::encodeName(dir + QStringLiteral("/class/locked")).constData(), 0755);
    // The locked folder got its mode back straight after the run, ahead of the checks, so that
    // QTemporaryDir can empty it at the end. One unreadable folder does not fail a run that read a
    // pupil.
    EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_TRUE(run.error.contains(
        dir + QStringLiteral("/class/locked: папка не открывается: нет доступа")))
        << run.error.toStdString();
    // The locked folder counts as a single skipped entry: what lies in it cannot be listed, so
    // Петров.txt is not counted by itself.
    EXPECT_TRUE(run.error.contains(QStringLiteral("Прочитано файлов: 1, пропущено: 1")))
        << run.error.toStdString();
}
#endif

} // namespace
