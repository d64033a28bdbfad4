// The order a school expects: pupils class by class (7А, 7Б, 11Б), by name within a class, a
// name typed with Latin look-alike letters beside its Cyrillic twin; each class under one name
// in every output, the file's own spelling in its remarks; --class on the command line.
#include "EngineSupport.h"
#include "JournalRun.h"
#include "ResultsFiles.h"

#include "Analysis.h"
#include "Cp1251.h"
#include "Journal.h"
#include "Names.h"
#include "Order.h"
#include "ResultsFormat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// A pupil as the journal reads one: line 1, its class, the file.
PupilResult pupilOf(const QString& header, const QString& file) {
    PupilResult p;
    p.pupil = header;
    p.schoolClass = SchoolClassOf(header);
    p.file = file;
    return p;
}

} // namespace

// Pupils in the order a school lists them, whatever order the files came in: each case's files
// are given backwards and in a shuffle, and come out as listed.
TEST(Order, PupilsAsASchoolListsThem) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' collation (Qt without ICU) puts Latin letters before Cyrillic and "
                    "passes over hyphens: names that mix them stand in another order there";
#endif
    struct Case {
        const char* name;
        QStringList headers; // in the order expected; the files are named 1, 2, 3... in it
    };
    const Case cases[] = {
        {"Latin look-alikes stand with their Cyrillic twins",
         {QStringLiteral("Абрамов Ян 7А"), QStringLiteral("Ковалёв Иван 7А"),
          QStringLiteral("Koвалёв Иван 7А"), // Latin K and o: the same pupil
          QStringLiteral("Коваленко Ян 7А"), QStringLiteral("Яковлев Ян 7А")}},
        {"a Latin name is not read as Cyrillic: it follows the Cyrillic ones",
         {QStringLiteral("Мухин Ян 7А"), QStringLiteral("Яковлев Ян 7А"),
          QStringLiteral("Meyer Jan 7А")}},
        {"Ё as Е, case ignored",
         {QStringLiteral("Елисеев Ян 7А"), QStringLiteral("ёлкина Ан 7А"),
          QStringLiteral("Жуков Ян 7А")}},
        {"a surname before its longer neighbour, numbers by value",
         {QStringLiteral("Иванов Пётр 7А"), QStringLiteral("Иванова Анна 7А"),
          QStringLiteral("ученик2 Ян 7А"), QStringLiteral("ученик10 Ян 7А")}},
        {"one pupil typed with and without a blank stays together",
         {QStringLiteral("Иванов Иван 7А"), QStringLiteral("ИвановИван 7А"),
          QStringLiteral("Иванов Иванка 7А")}},
        {"classes by number, then letter; however typed; no class last",
         {QStringLiteral("Борисов Ян 7a"), // Latin a: 7А
          QStringLiteral("Яковлев Ян 7А"), QStringLiteral("Абрамов Ян 7Б"),
          QStringLiteral("Абрамов Ян 10"), QStringLiteral("Абрамов Ян 11 Б"),
          QStringLiteral("Борисов Ян 11Б"), QStringLiteral("Абрамов Ян Физмат"),
          QStringLiteral("Абрамов")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PupilResult> given;
        for (qsizetype i = 0; i < c.headers.size(); ++i)
            given.push_back(pupilOf(c.headers[i], QString::number(i + 1)));
        std::vector<PupilResult> backwards(given.rbegin(), given.rend());
        std::vector<PupilResult> shuffled = given;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
        for (std::vector<PupilResult>* pupils : {&backwards, &shuffled}) {
            SortJournal(*pupils);
            QStringList order;
            for (const PupilResult& p : *pupils)
                order << p.pupil;
            EXPECT_EQ(order, c.headers);
        }
    }
}

// The collator is slow, so plain Cyrillic names are compared without it: the order must be the
// collator's all the same. Random names of Cyrillic letters, blanks, hyphens, numbers and a
// few others (in every other round many others, which the collator then takes), sorted, stand
// as the collator orders their pupils' names.
TEST(Order, QuickComparisonAgreesWithTheCollator) {
#ifdef _WIN32
    GTEST_SKIP() << "no quick comparison on Windows: its collator orders every name";
#endif
    const QString common = QStringLiteral("абвеёи");
    const QString fewOthers = QStringLiteral("гжйклмнопрстуфхцчшщъыьэюяЁ -0123456789zoK'.");
    const QString manyOthers = QStringLiteral("zqwdoK'.,_ -01239йяЁ");
    std::mt19937 rng(11);
    for (int round = 0; round < 100; ++round) {
        const QString& rare = round % 2 == 0 ? fewOthers : manyOthers;
        std::vector<PupilResult> pupils(100);
        for (PupilResult& p : pupils) {
            const int length = 1 + int(rng() % 7);
            for (int k = 0; k < length; ++k) {
                const QString& from = rng() % 3 == 0 ? rare : common;
                p.pupil += from[qsizetype(rng() % from.size())];
            }
            p.file = QString::number(rng());
        }
        SortJournal(pupils);
        // A pupil's place is that of the least of its names.
        QHash<QString, QString> nameOf;
        for (const PupilResult& p : pupils) {
            const QString key = CompareKey(p.pupil);
            const QString name = NameOrderText(p.pupil);
            if (!nameOf.contains(key) || name < nameOf[key])
                nameOf[key] = name;
        }
        for (size_t i = 1; i < pupils.size(); ++i) {
            const QString before = nameOf[CompareKey(pupils[i - 1].pupil)];
            const QString after = nameOf[CompareKey(pupils[i].pupil)];
            ASSERT_FALSE(RussianLess(after, before))
                << "round " << round << ": «" << before.toStdString() << "» before «"
                << after.toStdString() << "»";
        }
    }
}

TEST(Order, ClassNamesAndOrder) {
    struct Case {
        QString typed;
        QString name; // as a school writes it; empty: no such name
    };
    const Case cases[] = {
        {QStringLiteral("7А"), QStringLiteral("7А")},
        {QStringLiteral("7 а"), QStringLiteral("7А")},
        {QStringLiteral("7A"), QStringLiteral("7А")}, // Latin A
        {QStringLiteral("11 б"), QStringLiteral("11Б")},
        {QStringLiteral("10"), QStringLiteral("10")},
        {QStringLiteral("7-А"), QString()},
        {QStringLiteral("Физмат"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchoolClassName(c.typed), c.name) << c.typed.toStdString();

    QStringList classes = {QStringLiteral("Физмат"), QString(),
                           QStringLiteral("11 Б"),   QStringLiteral("7Б"),
                           QStringLiteral("10А"),    QStringLiteral("10"),
                           QStringLiteral("7а"),     QStringLiteral("2 В")};
    std::sort(classes.begin(), classes.end(),
              [](const QString& a, const QString& b) { return CompareSchoolClasses(a, b) < 0; });
    EXPECT_EQ(classes,
              QStringList({QStringLiteral("2 В"), QStringLiteral("7а"), QStringLiteral("7Б"),
                           QStringLiteral("10"), QStringLiteral("10А"), QStringLiteral("11 Б"),
                           QStringLiteral("Физмат"), QString()}));
    EXPECT_EQ(CompareSchoolClasses(QStringLiteral("11 Б"), QStringLiteral("11б")), 0);

    // A class with no name of its own goes by the spelling most of its files have, of equals
    // the first in Russian order: the same whatever order the files come in.
    std::vector<PupilResult> files = {
        pupilOf(QStringLiteral("А Б 9-а"), {}),  pupilOf(QStringLiteral("В Г 9-А"), {}),
        pupilOf(QStringLiteral("Д Е 9 -а"), {}), pupilOf(QStringLiteral("Ж З 9-А"), {}),
        pupilOf(QStringLiteral("И К 7 a"), {}),  pupilOf(QStringLiteral("Л М Лицей"), {}),
        pupilOf(QStringLiteral("Н О лицей"), {})};
    for (int turn = 0; turn < 2; ++turn) {
        QStringList names;
        for (const NamedClass& c : SchoolClasses(files))
            names << c.name;
        EXPECT_EQ(names, QStringList({QStringLiteral("7А"), QStringLiteral("9-А"),
                                      QStringLiteral("лицей")}));
        std::reverse(files.begin(), files.end());
    }
}

namespace {

// The CSV's rows, each as "Ученик | Класс | Замечания".
QStringList csvRows(const QString& path) {
    QStringList rows;
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QStringLiteral("\r\n"));
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (lines[n].isEmpty())
            continue;
        const QStringList cells = lines[n].split(u',');
        rows << cells.value(1) + QStringLiteral(" | ") + cells.value(2) + QStringLiteral(" | ") +
                    cells.value(6);
    }
    return rows;
}

} // namespace

// The real program's CSV of a school: class by class in the school's order, by name within a
// class, each class under one name, the file's own spelling in the remarks.
TEST(OrderCommandLine, SchoolCsvByClassThenName) {
    QTemporaryDir dir;
    const QString root = writeSchool(dir);
    const QString csv = dir.filePath(QStringLiteral("итог.csv"));
    const ProgramRun run = RunJournal({QStringLiteral("--csv"), csv, root});
    EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_EQ(csvRows(csv),
              QStringList({QStringLiteral("Абрамов Ян 7 а | 7А | класс в файле: 7 а"),
                           QStringLiteral("Koвалёв Иван 7А | 7А | "),
                           QStringLiteral("Яковлев Ян 7A | 7А | класс в файле: 7A"),
                           QStringLiteral("Борисов Ян 7Б | 7Б | "),
                           QStringLiteral("Сидоров Ян 11 Б | 11Б | класс в файле: 11 Б"),
                           QStringLiteral("Петров |  | ")}));
}

// --class: only that class's pupils in every output, the class compared as typed classes are;
// a class no file has is said, with the classes there are, and the run counts as nothing read.
TEST(OrderCommandLine, OneClass) {
    QTemporaryDir dir;
    const QString root = writeSchool(dir);
    const QString csv = dir.filePath(QStringLiteral("класс.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("класс.xlsx"));
    const QStringList seventhA = {QStringLiteral("Абрамов Ян 7 а | 7А | класс в файле: 7 а"),
                                  QStringLiteral("Koвалёв Иван 7А | 7А | "),
                                  QStringLiteral("Яковлев Ян 7A | 7А | класс в файле: 7A")};
    struct Case {
        const char* name;
        QStringList options;
        int exitCode;
        QStringList rows;
        QString said; // on standard output or error
    };
    const Case cases[] = {
        {"the class",
         {QStringLiteral("--class"), QStringLiteral("7А")},
         0,
         seventhA,
         QStringLiteral("Прочитано файлов: 6 (класса 7А: 3), пропущено: 0")},
        {"typed with a Latin a and a blank",
         {QStringLiteral("--class"), QStringLiteral("7 a")},
         0,
         seventhA,
         QStringLiteral("Прочитано файлов: 6 (класса 7А: 3)")},
        {"with the workbook",
         {QStringLiteral("--class"), QStringLiteral("7а"), QStringLiteral("--xlsx"), xlsx},
         0,
         seventhA,
         QStringLiteral("Учеников: 3")},
        {"a class no file has",
         {QStringLiteral("--class"), QStringLiteral("9В")},
         1,
         {},
         QStringLiteral("нет ни одного файла класса «9В»; классы в файлах: 7А, 7Б, 11Б, "
                        "(без класса)")},
        {"no class named",
         {QStringLiteral("--class"), QString()},
         2,
         {},
         QStringLiteral("после --class не указан класс")},
        {"two classes",
         {QStringLiteral("--class"), QStringLiteral("7А"), QStringLiteral("--class"),
          QStringLiteral("7Б")},
         2,
         {},
         QStringLiteral("--class указан 2 раза")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(csv);
        QFile::remove(xlsx);
        const ProgramRun run =
            RunJournal(c.options + QStringList{QStringLiteral("--csv"), csv, root});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error.toStdString();
        EXPECT_TRUE((run.outText() + run.error).contains(c.said))
            << run.outText().toStdString() << run.error.toStdString();
        if (c.exitCode == 2) {
            EXPECT_FALSE(QFile::exists(csv)) << "written after a usage error";
            continue;
        }
        EXPECT_EQ(csvRows(csv), c.rows);
    }
    // The workbook holds the class's pupils alone, under the class's one name.
    const ProgramRun book = RunJournal(
        {QStringLiteral("--class"), QStringLiteral("7а"), QStringLiteral("--xlsx"), xlsx, root});
    ASSERT_EQ(book.exitCode, 0) << book.error.toStdString();
#ifndef _WIN32 // openpyxl is the build machine's
    // Read back by openpyxl, as a spreadsheet's filter sees it: Ученик, Класс, Замечания.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "for r in openpyxl.load_workbook(sys.argv[1])['Ученики']"
                                 ".iter_rows(min_row=2, values_only=True):\n"
                                 "    print(f'{r[0]} | {r[1]} | {r[8] or \"\"}')"),
                  xlsx});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              seventhA);
#endif
}
