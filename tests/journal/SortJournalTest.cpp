// Pupils read from a folder in the Russian order, and the sort against pairwise comparison.
#include "EngineSupport.h"
#include "ResultsFiles.h"

#include "Analysis.h"
#include "Journal.h"
#include "Names.h"
#include "Order.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Pupils as a Russian reader orders them: Ё with Е, not after Я; the CSV in the same order.
TEST(JournalParse, RussianOrder) {
    QTemporaryDir dir;
    const QStringList surnames = {QStringLiteral("Ёлкина"),  QStringLiteral("Васильев"),
                                  QStringLiteral("елисеев"), QStringLiteral("Жуков"),
                                  QStringLiteral("Яковлев"), QStringLiteral("Абрамов")};
    for (const QString& surname : surnames) {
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

} // namespace
