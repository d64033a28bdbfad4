// Where the journal's outputs may go: the rule in the engine over a folder of every kind of file,
// then the real program (the shell's "*.txt" after --csv, the class list, an export written
// twice into the folder it reads, two outputs that are one file, a pipe no one reads) and the
// window's saves.
#include "JournalRun.h"
#include "ModalScript.h"
#include "TestSupport.h"

#include "Application.h"
#include "Cp1251.h"
#include "JournalWindow.h"
#include "Output.h"
#include "ResultsFormat.h"
#include "SettingsBar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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

} // namespace
