// The journal's window: the table, the filter and the chart, loading and loading again, Qt's
// rules on its models, what the teacher came for, the folder watched, the settings kept.
#include "JournalRun.h"
#include "ModalScript.h"
#include "ResultsFiles.h"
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

class JournalClass : public ::testing::Test {};

// The window: the table, the filter by class, the chart of the pupils shown.
TEST_F(JournalClass, Window) {
    QTemporaryDir dir;
    int n = 0;
    for (const Pass& pass : {kIvanov, Pass{{QStringLiteral("Петров"), QStringLiteral("Пётр"),
                                            QString(), QStringLiteral("10Б")},
                                           kAllRight}}) {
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
