#include "JournalWindow.h"

#include "AnswerChart.h"
#include "Application.h"
#include "Desktop.h"
#include "FlowLayout.h"
#include "FrozenColumnView.h"
#include "ItemTable.h"
#include "JournalLoader.h"
#include "JournalModel.h"
#include "Names.h"
#include "Order.h"
#include "Output.h"
#include "Report.h"
#include "SettingsBar.h"
#include "Workbook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The frame a window manager draws around the window, taken before it has said: a title bar
// and thin edges.
const QMargins kAssumedFrame(4, 30, 4, 4);
// Loading that takes longer than this shows its progress.
constexpr int kProgressAfterMs = 500;
// Columns fit what this many rows hold: measuring ten thousand would take longer than reading.
constexpr int kWidthSample = 100;
// Widest that a column of free text starts: the rest shows on hover.
constexpr int kMaxTextColumnWidth = 260;

// The folder the paths have in common, as given: the table names files relative to it.
QString commonFolder(const QStringList& paths, const Journal& journal) {
    QStringList folders;
    for (const QString& path : paths)
        folders << (journal.folders.contains(path) ? path : QFileInfo(path).path());
    QString common = folders.value(0);
    for (const QString& folder : std::as_const(folders))
        while (!common.isEmpty() && folder != common &&
               !folder.startsWith(common.endsWith(u'/') ? common : common + u'/'))
            common =
                common.contains(u'/') ? common.left(qMax(1, common.lastIndexOf(u'/'))) : QString();
    return common == QStringLiteral(".") ? QString() : common;
}

// Asks where to save; a name typed without an extension gets the one of the kind saved.
QString askSavePath(QWidget* parent, const QString& title, const QString& name,
                    const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// Writes what make gives where the teacher chose, unless that would destroy what the journal
// read (the class list too) or a file of another kind, though the dialog's "replace?" was
// answered yes; a refusal or failure goes to the error box.
void saveAs(QWidget* parent, FileSystem* fs, const Journal& journal, const QString& roster,
            const QString& title, const QString& name, const QString& filter, OutputKind kind,
            const std::function<QByteArray()>& make) {
    const QString path = askSavePath(parent, title, name, filter, OutputSuffix(kind));
    if (path.isEmpty())
        return;
    if (const QString conflict = OutputConflict(path, kind, journal, roster); !conflict.isEmpty())
        throw Exception(QStringLiteral("Не записано: %1").arg(conflict).toStdString());
    if (const QString error = SaveWhole(path, make(), fs ? *fs : SystemFileSystem());
        !error.isEmpty())
        throw Exception(
            QStringLiteral("Не удалось записать %1: %2").arg(path, error).toStdString());
}

} // namespace

JournalWindow::JournalWindow()
    : loader_(new JournalLoader(this)), model_(new JournalModel(this)),
      progressTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(QStringLiteral("Журнал результатов"));
    Application->SetTitle(windowTitle());
    setAcceptDrops(true);
    resize(1100, 760);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // The buttons, the folder's controls and the settings in one row that wraps where the
    // window is narrow.
    auto* actions = actions_ = new QWidget(central);
    auto* bar = new FlowLayout(actions);
    // A button whose click runs the handler through the error funnel.
    auto addButton = [this, actions, bar](const QString& caption, const char* name,
                                          void (JournalWindow::*handler)()) {
        auto* b = new QPushButton(caption, actions);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this,
                [this, handler] { Application->Handle([this, handler] { (this->*handler)(); }); });
        bar->addWidget(b);
    };
    addButton(QStringLiteral("Открыть папку…"), "openFolder", &JournalWindow::openFolder);
    addButton(QStringLiteral("Открыть файлы…"), "openFiles", &JournalWindow::openFiles);
    addButton(QStringLiteral("Сохранить таблицу…"), "saveTable", &JournalWindow::saveTable);
    addButton(QStringLiteral("Сохранить диаграмму…"), "saveChart", &JournalWindow::saveChart);
    addButton(QStringLiteral("Сохранить книгу Excel…"), "saveWorkbook",
              &JournalWindow::saveWorkbook);
    addButton(QStringLiteral("Сохранить отчёт PDF…"), "saveReport", &JournalWindow::saveReport);
    addButton(QStringLiteral("Печать…"), "printReport", &JournalWindow::printReport);
    // Made in the order they stand in: Tab follows it.
    watch_ = new QCheckBox(QStringLiteral("Следить за папкой"), actions);
    watch_->setObjectName(QStringLiteral("watchFolder"));
    watch_->setToolTip(QStringLiteral("Новые, изменённые и удалённые файлы попадают в таблицу "
                                      "сами, в пределах двух секунд"));
    watch_->setEnabled(false);
    bar->addWidget(watch_);
    classFilter_ = new QComboBox(actions);
    classFilter_->setObjectName(QStringLiteral("classFilter"));
    classFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* classLabel = new QLabel(QStringLiteral("&Класс:"), actions);
    classLabel->setBuddy(classFilter_);
    bar->AddGroup({classLabel, classFilter_});
    settings_ = new SettingsBar(bar, this);
    settings_->setObjectName(QStringLiteral("settingsBar"));
    layout->addWidget(actions);

    table_ = new FrozenColumnView(kPupilColumn, central);
    table_->setObjectName(QStringLiteral("pupilTable"));
    table_->setAccessibleName(QStringLiteral("Ученики"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setResizeContentsPrecision(kWidthSample);
    table_->setModel(model_);
    // No column chosen: the journal's own order, class by class and by name within a class.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    // The mark and the attempts beside the percentage; the file, the least asked for, goes last;
    // the remarks stand near the name. The saved table keeps the columns' own order.
    QHeaderView* header = table_->horizontalHeader();
    header->moveSection(header->visualIndex(kMarkColumn), header->visualIndex(kPercentColumn) + 1);
    header->moveSection(header->visualIndex(kAttemptsColumn), header->visualIndex(kMarkColumn) + 1);
    header->moveSection(header->visualIndex(kFileColumn), model_->columnCount() - 1);

    chart_ = new AnswerChart(central);
    chart_->setObjectName(QStringLiteral("answerChart"));
    average_ = new QLabel(central);
    average_->setObjectName(QStringLiteral("classAverage"));
    average_->setAlignment(Qt::AlignCenter);
    QFont big = average_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    average_->setFont(big);
    items_ = new ItemTable(central);
    items_->setObjectName(QStringLiteral("itemTable"));
    auto* views = new QTabWidget(central);
    views->setObjectName(QStringLiteral("classViews"));
    views->addTab(chart_, QStringLiteral("Диаграмма"));
    views->addTab(items_, QStringLiteral("Ответы по вопросам"));
    auto* chartRow = new QWidget(central);
    auto* chartLayout = new QHBoxLayout(chartRow);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(views, 1);
    chartLayout->addWidget(average_);

    auto* skippedBox = new QGroupBox(QStringLiteral("Пропущенные файлы"), central);
    auto* skippedLayout = new QVBoxLayout(skippedBox);
    skipped_ = new QTreeWidget(skippedBox);
    skipped_->setObjectName(QStringLiteral("skippedFiles"));
    skipped_->setAccessibleName(QStringLiteral("Пропущенные файлы"));
    skipped_->setRootIsDecorated(false);
    skipped_->setUniformRowHeights(true);
    skipped_->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Причина")});
    skipped_->header()->setResizeContentsPrecision(kWidthSample);
    skippedLayout->addWidget(skipped_);

    auto* splitter = new QSplitter(Qt::Vertical, central);
    splitter->addWidget(table_);
    splitter->addWidget(chartRow);
    splitter->addWidget(skippedBox);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 1);
    // The table first: on a screen 768 pixels high what the others need to be read leaves it
    // the rest.
    splitter->setSizes({3000, 1, 1});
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
    connect(watch_, &QCheckBox::toggled, this, [this](bool checked) {
        loader_->SetWatching(checked);
        showStatus();
    });
    connect(loader_, &JournalLoader::loaded, this,
            [this](const std::shared_ptr<const Journal>& journal, bool again) {
                readingEnded(*journal);
                display(journal, again);
            });
    connect(loader_, &JournalLoader::unchanged, this, [this] {
        readingEnded(*journal_);
        showStatus();
    });

    connect(classFilter_, &QComboBox::currentIndexChanged, this, [this] { refilter(); });
    connect(settings_, &SettingsBar::changed, this, [this] { refilter(); });
    connect(settings_, &SettingsBar::notice, this,
            [this](const QString& text) { statusBar()->showMessage(text, 15000); });
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (!loader_->Loading() || loadClock_.elapsed() < kProgressAfterMs)
            return;
        // Until the folders are walked the number of files is not known: a busy bar.
        progress_->setMaximum(loader_->Total());
        progress_->setValue(loader_->Done());
        progress_->show();
    });
    display(std::make_shared<const Journal>());
}

// A load under way is left to end on its own (JournalLoader).
JournalWindow::~JournalWindow() = default;

bool JournalWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest)
        keepLeastSize();
    return handled;
}

// Qt's least size for the window counts the row of buttons and settings as one line; at the
// least width it wraps onto more, and those lines are added so that the rest keeps the room
// it needs however narrow the window is made.
void JournalWindow::keepLeastSize() {
    const QSize least = layout()->minimumSize();
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const int rowWidth = least.width() - margins.left() - margins.right();
    const int wrapped = actions_->heightForWidth(rowWidth) - actions_->minimumSizeHint().height();
    setMinimumSize(least.width(), least.height() + std::max(0, wrapped));
}

void JournalWindow::setVisible(bool visible) {
    // Larger than the screen's work area, the window opens fitted to it, the panels left out.
    if (visible && isHidden())
        KeepOnScreen(this, kAssumedFrame);
    QMainWindow::setVisible(visible);
}

int JournalWindow::LoadsLeftRunning() {
    return JournalLoader::LoadsLeftRunning();
}

void JournalWindow::Load(const QStringList& paths, bool watch) {
    progressTimer_->stop();
    progress_->hide();
    const QSignalBlocker blocker(watch_);
    watch_->setChecked(watch);
    paths_ = paths;
    loader_->Load(paths);
    loader_->SetWatching(watch);
    status_->setText(QStringLiteral("Чтение файлов…"));
    loadClock_.start();
    progressTimer_->start();
}

bool JournalWindow::Loading() const {
    return loader_->Loading();
}

// A reading ended, shown or found the same as shown: when, for the status line.
void JournalWindow::readingEnded(const Journal& journal) {
    progressTimer_->stop();
    progress_->hide();
    updated_ = QTime::currentTime();
    if (journal.unanswered.empty())
        whole_ = updated_;
}

bool JournalWindow::Watching() const {
    return loader_->Watching();
}

void JournalWindow::showStatus() {
    const QString counts = QStringLiteral("Прочитано файлов: %1, пропущено: %2")
                               .arg(journal_->pupils.size())
                               .arg(journal_->skipped.size());
    QString text = counts;
    if (const QString trouble = troubleText(); !trouble.isEmpty())
        text = trouble;
    else if (Watching() && updated_.isValid())
        text += QStringLiteral("; обновлено в ") + updated_.toString(QStringLiteral("HH:mm:ss"));
    status_->setText(text);
    QStringList each;
    for (const Unanswered& u : journal_->unanswered)
        each << QStringLiteral("%1: %2").arg(u.path, u.reason);
    status_->setToolTip(each.join(u'\n'));
}

// What did not answer at the last reading, said in the status line: the table shows what was
// read before, and the folder is read again at the next poll.
QString JournalWindow::troubleText() const {
    if (journal_->unanswered.empty())
        return {};
    const Unanswered& first = journal_->unanswered.front();
    const qsizetype others = qsizetype(journal_->unanswered.size()) - 1;
    QString text = first.folder ? QStringLiteral("Папка %1 не отвечает (%2)")
                                : QStringLiteral("Файл %1 не читается (%2)");
    text = text.arg(QDir::toNativeSeparators(first.path), first.reason);
    if (others > 0)
        text += QStringLiteral("; не отвечает ещё: %1").arg(others);
    text += QStringLiteral("; показано прочитанное");
    if (whole_.isValid())
        text += QStringLiteral(" в ") + whole_.toString(QStringLiteral("HH:mm:ss"));
    text += QStringLiteral(" (файлов: %1, пропущено: %2)")
                .arg(journal_->pupils.size())
                .arg(journal_->skipped.size());
    if (Watching())
        text += QStringLiteral("; читаю снова…");
    return text;
}

void JournalWindow::display(std::shared_ptr<const Journal> journal, bool again) {
    journal_ = std::move(journal);
#if defined(__GLIBC__)
    // The files are read by threads that stay between readings, and glibc keeps what each
    // freed for its next use: the reading replaced (tens of megabytes for ten thousand files)
    // is given back.
    malloc_trim(0);
#endif
    base_ = commonFolder(paths_, *journal_);
    // Read again, the class chosen stays chosen.
    const QVariant chosen = again ? classFilter_->currentData() : QVariant();

    // One entry per class however it was typed, by the name the outputs give it, in the
    // school's order.
    const QSignalBlocker blocker(classFilter_);
    classFilter_->clear();
    classFilter_->addItem(QStringLiteral("Все классы"));
    for (const NamedClass& c : SchoolClasses(journal_->pupils))
        classFilter_->addItem(c.name.isEmpty() ? QStringLiteral("(без класса)") : c.name, c.key);
    if (chosen.isValid())
        classFilter_->setCurrentIndex(std::max(0, classFilter_->findData(chosen)));

    skipped_->clear();
    QList<QTreeWidgetItem*> items;
    for (const SkippedFile& s : journal_->skipped)
        items << new QTreeWidgetItem({s.file, s.reason});
    skipped_->addTopLevelItems(items);
    skipped_->resizeColumnToContents(0);
    // Nothing skipped, the table takes the room.
    skipped_->parentWidget()->setVisible(!items.isEmpty());
    watch_->setEnabled(!journal_->folders.isEmpty());
    // Files alone: nothing to watch, and the box says so.
    if (!again && journal_->folders.isEmpty()) {
        const QSignalBlocker quiet(watch_);
        watch_->setChecked(false);
        loader_->SetWatching(false);
    }
    showStatus();
    refilter();
}

AnalysisSettings JournalWindow::analysisSettings() const {
    AnalysisSettings settings = settings_->Settings();
    if (const QVariant chosen = classFilter_->currentData(); chosen.isValid())
        settings.onlyClass = chosen.toString();
    return settings;
}

// The class chosen and the settings make the analysis anew; the table, chart and questions
// show it.
void JournalWindow::refilter() {
    std::vector<const PupilResult*> results;
    results.reserve(journal_->pupils.size());
    for (const PupilResult& p : journal_->pupils)
        results.push_back(&p);
    analysis_ = Analyze(results, analysisSettings(), journal_->skipped);
    model_->SetLines(&analysis_.lines, base_);
    const ClassSummary& summary = analysis_.summary;
    chart_->SetSummary(summary);
    items_->SetItems(analysis_.items);
    const MarkCounts& marks = analysis_.marks;
    average_->setText(summary.files > 0
                          ? QStringLiteral("Средний процент\nкласса\n%1%\n\nСредняя оценка %2\n"
                                           "«5» %3  «4» %4\n«3» %5  «2» %6")
                                .arg(FormatAverage(summary.averagePercent),
                                     FormatMarkAverage(marks.average()),
                                     QString::number(marks.of(5)), QString::number(marks.of(4)),
                                     QString::number(marks.of(3)), QString::number(marks.of(2)))
                          : QString());
    average_->setAccessibleName(average_->text().replace(u'\n', u' '));
    fitColumns();
}

// Columns fit the rows shown now (a sample of them); free text is cut short, whole on hover.
void JournalWindow::fitColumns() {
    table_->resizeColumnsToContents();
    for (int column : {int(kFileColumn), int(kPupilColumn), int(kRemarksColumn)})
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), kMaxTextColumnWidth));
}

std::vector<const PupilResult*> JournalWindow::ShownPupils() const {
    std::vector<const PupilResult*> shown;
    for (const JournalLine* line : model_->ShownLines())
        if (line->result)
            shown.push_back(line->result);
    return shown;
}

void JournalWindow::openFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Открыть папку с результатами"));
    if (!folder.isEmpty())
        Load({folder}, true);
}

void JournalWindow::openFiles() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Открыть файлы результатов"), QString(),
        QStringLiteral("Файлы результатов (*.txt *.text *.TXT *.TEXT);;Все файлы (*)"));
    if (!files.isEmpty())
        Load(files, false);
}

void JournalWindow::saveTable() {
    saveAs(this, saveFs_, *journal_, settings_->Settings().rosterFile,
           QStringLiteral("Сохранить таблицу"), QStringLiteral("Журнал.csv"),
           QStringLiteral("Таблица CSV (*.csv)"), OutputKind::Table,
           [this] { return AnalysisCsv(model_->ShownLines()); });
}

void JournalWindow::saveChart() {
    saveAs(this, saveFs_, *journal_, settings_->Settings().rosterFile,
           QStringLiteral("Сохранить диаграмму"), QStringLiteral("Диаграмма.png"),
           QStringLiteral("Рисунок PNG (*.png)"), OutputKind::Chart,
           [this] { return AnswerChartPng(chart_->Summary()); });
}

void JournalWindow::saveWorkbook() {
    saveAs(this, saveFs_, *journal_, settings_->Settings().rosterFile,
           QStringLiteral("Сохранить книгу Excel"), QStringLiteral("Журнал.xlsx"),
           QStringLiteral("Книга Excel (*.xlsx)"), OutputKind::Workbook, [this] {
               QString error;
               const QByteArray book = WorkbookXlsx(analysis_, &error);
               if (book.isEmpty())
                   throw Exception(error.toStdString());
               return book;
           });
}

void JournalWindow::saveReport() {
    saveAs(this, saveFs_, *journal_, settings_->Settings().rosterFile,
           QStringLiteral("Сохранить отчёт PDF"), QStringLiteral("Отчёт.pdf"),
           QStringLiteral("Документ PDF (*.pdf)"), OutputKind::Report, [this] {
               const QByteArray pdf = ReportPdf(analysis_, analysisSettings());
               if (pdf.isEmpty())
                   throw Exception("Отчёт не рисуется");
               return pdf;
           });
}

void JournalWindow::printReport() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Результаты теста ") + ClassesTitle(analysis_));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчёта"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file, the report is an output like a saved one: drawn into a file of a
    // scratch folder of its own, then written where the teacher chose as the saves are.
    const QString file = printer.outputFileName();
    if (!file.isEmpty())
        if (const QString conflict = OutputConflict(file, OutputKind::Report, *journal_,
                                                    settings_->Settings().rosterFile);
            !conflict.isEmpty())
            throw Exception(QStringLiteral("Не напечатано: %1").arg(conflict).toStdString());
    QTemporaryDir scratch;
    const QString drawn = scratch.filePath(QStringLiteral("report.pdf"));
    if (!file.isEmpty()) {
        if (!scratch.isValid())
            throw Exception(QStringLiteral("Не напечатано: нет временной папки (%1)")
                                .arg(scratch.errorString())
                                .toStdString());
        printer.setOutputFileName(drawn);
    }
    if (!PaintReport(printer, analysis_, analysisSettings()))
        throw Exception("Не удалось напечатать отчёт");
    if (file.isEmpty())
        return;
    QFile pdf(drawn);
    if (!pdf.open(QIODevice::ReadOnly))
        throw Exception("Не удалось напечатать отчёт");
    if (const QString error =
            SaveWhole(file, pdf.readAll(), saveFs_ ? *saveFs_ : SystemFileSystem());
        !error.isEmpty())
        throw Exception(
            QStringLiteral("Не удалось записать %1: %2").arg(file, error).toStdString());
}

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
