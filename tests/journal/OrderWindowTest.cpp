// The window in the order a school expects: the class filter in the school's order under the
// classes' names, and the table's columns sorted as a Russian reader expects.
#include "ResultsFiles.h"
#include "TestSupport.h"

#include "ColumnTable.h"
#include "JournalWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The window: the class filter in the school's order under the classes' names; the table in
// the journal's order until a column is chosen; "Ученик" by name across classes, a pupil's
// files together however the name was typed; "Класс" in the school's order.
TEST(OrderWindow, FilterAndColumns) {
    QTemporaryDir dir;
    const QString root = writeSchool(dir);
    writeFile(root + QStringLiteral("/7а/Ковалёв (2).txt"),
              savedWithHeader(QStringLiteral("Ковалёв Иван 7А"),
                              kAllRight)); // Koвалёв again, in Cyrillic
    writeFile(root + QStringLiteral("/7б/Ковалёва.txt"),
              savedWithHeader(QStringLiteral("Ковалёва Анна 7Б"), kAllRight));
    // A pupil's files stand oldest first: the Latin spelling, then the Cyrillic.
    for (const auto& [name, hour] :
         {std::pair{"/7а/Ковалёв.txt", 10}, {"/7а/Ковалёв (2).txt", 11}}) {
        QFile file(root + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(hour, 0)),
                                     QFileDevice::FileModificationTime));
    }
    JournalWindow window;
    window.show();
    window.findChild<QCheckBox*>(QStringLiteral("everyAttempt"))->setChecked(true);
    window.Load({root});
    ASSERT_TRUE(waitUntil([&] { return !window.Loading(); }));
    auto* table = window.findChild<QTableView*>(QStringLiteral("pupilTable"));
    auto* classes = window.findChild<QComboBox*>(QStringLiteral("classFilter"));
    ASSERT_TRUE(table && classes);
    QAbstractItemModel* model = table->model();
    auto column = [model](int index) {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, index).data().toString();
        return texts;
    };

    QStringList filter;
    for (int i = 0; i < classes->count(); ++i)
        filter << classes->itemText(i);
    EXPECT_EQ(filter,
              QStringList({QStringLiteral("Все классы"), QStringLiteral("7А"), QStringLiteral("7Б"),
                           QStringLiteral("11Б"), QStringLiteral("(без класса)")}));

    const QString latinKovalev = QStringLiteral("Koвалёв Иван 7А");
    const QString kovalev = QStringLiteral("Ковалёв Иван 7А");
    EXPECT_EQ(column(kPupilColumn),
              QStringList({QStringLiteral("Абрамов Ян 7 а"), latinKovalev, kovalev,
                           QStringLiteral("Яковлев Ян 7A"), QStringLiteral("Борисов Ян 7Б"),
                           QStringLiteral("Ковалёва Анна 7Б"), QStringLiteral("Сидоров Ян 11 Б"),
                           QStringLiteral("Петров")}));
    EXPECT_EQ(column(kClassColumn).mid(0, 4), QStringList(4, QStringLiteral("7А")));

    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList pupils;
    };
    const Case cases[] = {
        {kPupilColumn,
         Qt::AscendingOrder,
         {QStringLiteral("Абрамов Ян 7 а"), QStringLiteral("Борисов Ян 7Б"), latinKovalev, kovalev,
          QStringLiteral("Ковалёва Анна 7Б"), QStringLiteral("Петров"),
          QStringLiteral("Сидоров Ян 11 Б"), QStringLiteral("Яковлев Ян 7A")}},
        {kPupilColumn,
         Qt::DescendingOrder,
         {QStringLiteral("Яковлев Ян 7A"), QStringLiteral("Сидоров Ян 11 Б"),
          QStringLiteral("Петров"), QStringLiteral("Ковалёва Анна 7Б"), latinKovalev, kovalev,
          QStringLiteral("Борисов Ян 7Б"), QStringLiteral("Абрамов Ян 7 а")}},
        {kClassColumn,
         Qt::DescendingOrder,
         {QStringLiteral("Петров"), QStringLiteral("Сидоров Ян 11 Б"),
          QStringLiteral("Борисов Ян 7Б"), QStringLiteral("Ковалёва Анна 7Б"),
          QStringLiteral("Абрамов Ян 7 а"), latinKovalev, kovalev,
          QStringLiteral("Яковлев Ян 7A")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", order " << c.order);
        table->sortByColumn(c.column, c.order);
        EXPECT_EQ(column(kPupilColumn), c.pupils);
    }

    // A class chosen: its pupils alone, however they typed it.
    classes->setCurrentIndex(classes->findText(QStringLiteral("7А")));
    EXPECT_EQ(model->rowCount(), 4);
}
