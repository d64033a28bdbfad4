/*
 * Runs the journal's window: folders or files, chosen or dropped, are read on a worker thread, and
 * the finished Journal is moved into the window and shown. display fills the table model, the
 * class list and the list of skipped files; refilter then narrows the proxy and recomputes the
 * chart and the average from the rows let through. Items carry an index into journal_.pupils, so
 * the model's rows and journal_ must be replaced together. Load and the destructor call
 * stopLoading first, which cancels and joins a running worker.
 */
#include "JournalWindow.h"

#include "AnswerChart.h"
#include "Application.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Columns of the table (JournalColumns order).
enum Column {
    kFileColumn,
    kPupilColumn,
    kClassColumn,
    kCorrectColumn,
    kPercentColumn,
    kPercentInFileColumn,
    kRemarksColumn,
    // Answers fill the columns from here on: question k stands in column kFirstAnswerColumn + k -
    // 1.
    kFirstAnswerColumn
};
// The proxy sorts by this role instead of the shown text, so that counts compare as numbers: 9
// before 10, where text would put "10" first.
constexpr int kSortRole = Qt::UserRole;
// The pupil's position in journal_.pupils, set on the file column's item only. It leads from a
// sorted and filtered row back to the pupil.
constexpr int kPupilIndexRole = Qt::UserRole + 1;
// Loading that takes longer than this shows its progress.
constexpr int kProgressAfterMs = 500;

const QColor kWrongAnswer(255, 215, 210);
// Marks a remarks cell that has something in it, whatever the remark says.
const QColor kEdited(255, 235, 170);

// Builds the items of one row; the model owns them once the row is appended. JournalRow must give
// a text for each column up to the last answer, because the items are addressed by column number
// afterwards.
QList<QStandardItem*> rowItems(const PupilResult& p, int index) {
    const QStringList texts = JournalRow(p);
    QList<QStandardItem*> items;
    for (int column = 0; column < texts.size(); ++column) {
        auto* item = new QStandardItem(texts[column]);
        item->setEditable(false);
        // The text is the sort value to begin with; the numeric columns overwrite it below.
        item->setData(texts[column], kSortRole);
        items << item;
    }
    items[kCorrectColumn]->setData(p.correct, kSortRole);
    items[kPercentColumn]->setData(p.percent, kSortRole);
    bool number = false;
    // This percentage is held as text and need not be a number: "85" is sorted as 85, while an
    // empty or other text keeps its text as the sort value.
    const qlonglong inFile = p.percentInFile.toLongLong(&number);
    items[kPercentInFileColumn]->setData(number ? QVariant(inFile) : QVariant(p.percentInFile),
                                         kSortRole);
    items[kFileColumn]->setData(index, kPupilIndexRole);
    if (!p.remarks.isEmpty()) {
        items[kRemarksColumn]->setBackground(kEdited);
        items[kRemarksColumn]->setToolTip(p.remarks.join(u'\n'));
    }
    for (int k = 1; k <= kQuestionCount; ++k) {
        if (p.Right(k))
            continue;
        QStandardItem* answer = items[kFirstAnswerColumn + k - 1];
        answer->setBackground(kWrongAnswer);
        answer->setToolTip(
            QStringLiteral("Неверно; правильный ответ %1").arg(QuestionAt(k).correct));
    }
    return items;
}

} // namespace

// Shared by the worker and the window during one load. The counters and the flag are atomic
// because both threads use them while reading goes on; journal is not, so the window may take it
// only after the thread has finished.
struct JournalWindow::LoadState {
    std::atomic_int done{0};
    std::atomic_int total{0};
    std::atomic_bool cancel{false};
    Journal journal;
};

JournalWindow::JournalWindow()
    : model_(new QStandardItemModel(this)), filter_(new QSortFilterProxyModel(this)),
      progressTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(QStringLiteral("Журнал результатов"));
    setAcceptDrops(true);
    resize(1100, 760);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* bar = new QHBoxLayout;
    // A button whose click runs the handler through the error funnel.
    auto addButton = [this, central, bar](const QString& caption, const char* name,
                                          void (JournalWindow::*handler)()) {
        auto* b = new QPushButton(caption, central);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this,
                [this, handler] { Application->Handle([this, handler] { (this->*handler)(); }); });
        bar->addWidget(b);
    };
    addButton(QStringLiteral("Открыть папку…"), "openFolder", &JournalWindow::openFolder);
    addButton(QStringLiteral("Открыть файлы…"), "openFiles", &JournalWindow::openFiles);
    addButton(QStringLiteral("Сохранить таблицу…"), "saveTable", &JournalWindow::saveTable);
    addButton(QStringLiteral("Сохранить диаграмму…"), "saveChart", &JournalWindow::saveChart);
    classFilter_ = new QComboBox(central);
    classFilter_->setObjectName(QStringLiteral("classFilter"));
    classFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* classLabel = new QLabel(QStringLiteral("&Класс:"), central);
    classLabel->setBuddy(classFilter_);
    bar->addStretch();
    bar->addWidget(classLabel);
    bar->addWidget(classFilter_);
    layout->addLayout(bar);

    model_->setHorizontalHeaderLabels(JournalColumns());
    filter_->setSourceModel(model_);
    filter_->setSortRole(kSortRole);
    // The pattern set by refilter is tested against the shown text of this column, which must
    // therefore equal the class kept as data in the combo box.
    filter_->setFilterKeyColumn(kClassColumn);
    table_ = new QTableView(central);
    table_->setObjectName(QStringLiteral("pupilTable"));
    table_->setAccessibleName(QStringLiteral("Ученики"));
    table_->setModel(filter_);
    table_->setSortingEnabled(true);
    // The proxy keeps this order as rows are added later, so display need not sort again.
    table_->sortByColumn(kPupilColumn, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // Columns fit what the first rows hold, measured once a load is shown: measuring every
    // cell of a thousand rows would take longer than reading them.
    table_->horizontalHeader()->setResizeContentsPrecision(100);
    // Paths can be long: the file's own name, at their end, is what tells rows apart.
    table_->setTextElideMode(Qt::ElideLeft);

    chart_ = new AnswerChart(central);
    chart_->setObjectName(QStringLiteral("answerChart"));
    average_ = new QLabel(central);
    average_->setObjectName(QStringLiteral("classAverage"));
    average_->setAlignment(Qt::AlignCenter);
    QFont big = average_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    average_->setFont(big);
    auto* chartRow = new QWidget(central);
    auto* chartLayout = new QHBoxLayout(chartRow);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(average_);

    auto* skippedBox = new QGroupBox(QStringLiteral("Пропущенные файлы"), central);
    auto* skippedLayout = new QVBoxLayout(skippedBox);
    skipped_ = new QTreeWidget(skippedBox);
    skipped_->setObjectName(QStringLiteral("skippedFiles"));
    skipped_->setAccessibleName(QStringLiteral("Пропущенные файлы"));
    skipped_->setRootIsDecorated(false);
    skipped_->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Причина")});
    skipped_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    skippedLayout->addWidget(skipped_);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->addWidget(table_);
    splitter->addWidget(chartRow);
    splitter->addWidget(skippedBox);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 1);
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    status_ = new QLabel(statusBar());
    status_->setObjectName(QStringLiteral("loadStatus"));
    progress_ = new QProgressBar(statusBar());
    progress_->setObjectName(QStringLiteral("loadProgress"));
    progress_->hide();
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
    progressTimer_->setInterval(100);

    connect(classFilter_, &QComboBox::currentIndexChanged, this, [this] { refilter(); });
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        // loadState_ is null when no load is running; the elapsed time keeps the bar from flashing
        // up for short loads.
        if (!loadState_ || loadClock_.elapsed() < kProgressAfterMs)
            return;
        // The total is 0 until the reader first reports, and a bar with a range of 0 to 0 turns
        // into a busy indicator, so the maximum is at least 1.
        progress_->setMaximum(std::max(1, loadState_->total.load()));
        progress_->setValue(loadState_->done);
        progress_->show();
    });
    // Gives the lists, labels and chart their empty state. It uses nearly all the widgets made
    // above, so it comes last.
    display(Journal{});
}

JournalWindow::~JournalWindow() {
    // Without this the thread would run on after the window is gone, and its QThread, which has no
    // parent, would never be deleted.
    stopLoading();
}

// Ends the current load, running or finished, and does nothing if there is none. Cancelling is
// only a request: the window thread blocks in wait() until ReadJournal returns.
void JournalWindow::stopLoading() {
    if (!loader_)
        return;
    loadState_->cancel = true;
    // Cut before the wait, so that a thread ending during it does not hand over a cancelled
    // result.
    loader_->disconnect(this);
    loader_->wait();
    // Must follow wait(), as destroying a QThread that still runs aborts the program. This also
    // runs from the finished handler, which is a queued call from the worker's thread, so no code
    // of loader_ is on the stack here.
    delete loader_;
    loader_ = nullptr;
    loadState_.reset();
    progressTimer_->stop();
    progress_->hide();
}

void JournalWindow::Load(const QStringList& paths) {
    stopLoading();
    auto state = std::make_shared<LoadState>();
    loadState_ = state;
    // The worker holds its own share of the state and a copy of the paths, and touches no member
    // of the window.
    loader_ = QThread::create([state, paths] {
        state->journal = ReadJournal(
            paths,
            [&state = *state](int done, int total) {
                // The window is not told of progress; its timer polls these counters.
                state.done = done;
                state.total = total;
            },
            &state->cancel);
    });
    connect(loader_, &QThread::finished, this, [this] {
        // Moved out first, because stopLoading drops loadState_. With display last, Loading() is
        // already false when the new journal appears.
        Journal journal = std::move(loadState_->journal);
        stopLoading();
        display(std::move(journal));
    });
    status_->setText(QStringLiteral("Чтение файлов…"));
    loadClock_.start();
    progressTimer_->start();
    loader_->start();
}

void JournalWindow::display(Journal journal) {
    // From here until the rows are rebuilt, the indices in the old items do not fit journal_, so
    // ShownPupils must not be called in between.
    journal_ = std::move(journal);
    // Removes the rows only; clear() would take the header labels as well.
    model_->removeRows(0, model_->rowCount());
    for (int i = 0; i < int(journal_.pupils.size()); ++i)
        model_->appendRow(rowItems(journal_.pupils[size_t(i)], i));

    QStringList classes;
    for (const PupilResult& p : journal_.pupils)
        if (!classes.contains(p.schoolClass))
            classes << p.schoolClass;
    classes.sort();
    // Clearing and refilling the box changes its current index, and each change would run refilter
    // on a half-built list. The call at the end does it once.
    const QSignalBlocker blocker(classFilter_);
    classFilter_->clear();
    // The first item added to the empty box becomes current, so a new load starts with all classes
    // shown.
    classFilter_->addItem(QStringLiteral("Все классы"));
    // Pupils without a class get a readable caption, but the data stays empty, which refilter
    // turns into the pattern "^$".
    for (const QString& c : classes)
        classFilter_->addItem(c.isEmpty() ? QStringLiteral("(без класса)") : c, c);

    table_->resizeColumnsToContents();
    // At most 240 pixels, so that long paths leave room for the other columns.
    table_->setColumnWidth(kFileColumn, std::min(table_->columnWidth(kFileColumn), 240));

    skipped_->clear();
    for (const SkippedFile& s : journal_.skipped)
        skipped_->addTopLevelItem(new QTreeWidgetItem({s.file, s.reason}));
    status_->setText(QStringLiteral("Прочитано файлов: %1, пропущено: %2")
                         .arg(journal_.pupils.size())
                         .arg(journal_.skipped.size()));
    refilter();
}

void JournalWindow::refilter() {
    // Index 0 is the entry for all classes and -1 an empty box; an empty pattern lets every row
    // through. Otherwise the class is escaped and anchored at both ends, so that choosing "1А"
    // does not let "11А" through as well.
    if (classFilter_->currentIndex() <= 0)
        filter_->setFilterRegularExpression(QString());
    else
        filter_->setFilterRegularExpression(
            u'^' + QRegularExpression::escape(classFilter_->currentData().toString()) + u'$');
    // The proxy has applied the new pattern by now, so the summary covers just the rows that
    // passed.
    const ClassSummary summary = Summarize(ShownPupils());
    chart_->SetSummary(summary);
    // With no files there is no average to show, and the label is left blank.
    average_->setText(summary.files > 0 ? QStringLiteral("Средний процент\nкласса\n%1%")
                                              .arg(FormatAverage(summary.averagePercent))
                                        : QString());
    // text() returns a copy, so the line breaks are replaced in the accessible name only.
    average_->setAccessibleName(average_->text().replace(u'\n', u' '));
}

// Gives the pupils in the table's current sort order. The pointers lead into journal_ and go stale
// when display replaces it.
std::vector<const PupilResult*> JournalWindow::ShownPupils() const {
    std::vector<const PupilResult*> shown;
    for (int row = 0; row < filter_->rowCount(); ++row) {
        const int index = filter_->index(row, kFileColumn).data(kPupilIndexRole).toInt();
        shown.push_back(&journal_.pupils[size_t(index)]);
    }
    return shown;
}

void JournalWindow::openFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Открыть папку с результатами"));
    // An empty name means the dialog was cancelled; what is shown then stays.
    if (!folder.isEmpty())
        Load({folder});
}

void JournalWindow::openFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Открыть файлы результатов"), QString(),
        QStringLiteral("Файлы результатов (*.txt *.text *.TXT *.TEXT);;Все файлы (*)"));
    if (!files.isEmpty())
        Load(files);
}

namespace {

// Asks where to save and writes the bytes there; a failure goes to the error box.
void saveAs(QWidget* parent, const Journal& journal, const QString& title, const QString& name,
            const QString& filter, const QByteArray& bytes) {
    // The callers have made the bytes before this dialog opens, so they hold the rows or summary
    // as they were at the click.
    const QString path = QFileDialog::getSaveFileName(parent, title, name, filter);
    if (path.isEmpty())
        return;
    // Checked before anything is written, so a refused path is left untouched. Both failures are
    // thrown, since the save buttons run their handlers inside Application->Handle.
    if (const QString conflict = OutputConflict(path, journal); !conflict.isEmpty())
        throw Exception(QStringLiteral("Не записано: %1").arg(conflict).toStdString());
    if (const QString error = SaveWhole(path, bytes); !error.isEmpty())
        throw Exception(
            QStringLiteral("Не удалось записать %1: %2").arg(path, error).toStdString());
}

} // namespace

void JournalWindow::saveTable() {
    saveAs(this, journal_, QStringLiteral("Сохранить таблицу"), QStringLiteral("Журнал.csv"),
           QStringLiteral("Таблица CSV (*.csv)"), JournalCsv(ShownPupils()));
}

void JournalWindow::saveChart() {
    // Made from the summary that refilter last gave the chart, so it covers the chosen class only.
    saveAs(this, journal_, QStringLiteral("Сохранить диаграмму"), QStringLiteral("Диаграмма.png"),
           QStringLiteral("Рисунок PNG (*.png)"), AnswerChartPng(chart_->Summary()));
}

// Takes a drag with any URLs; dropEvent picks out the local files and loads nothing if there are
// none.
void JournalWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void JournalWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        Load(paths);
    }
}
