// suvelar-journal: the quiz's results files of a class at a glance. With --csv or --chart it
// writes those and opens no window, for scripts.
#include "AnalysisOptions.h"
#include "AnswerChart.h"
#include "Application.h"
#include "Journal.h"
#include "JournalWindow.h"
#include "Report.h"
#include "Workbook.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

enum ExitCode { kRead = 0, kNoneRead = 1, kUsage = 2 };

void print(std::FILE* stream, const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stream);
}

// Whether an argument before "--" starts with the prefix.
bool hasOption(int argc, char* argv[], const char* prefix) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// The window takes paths alone; any option means a run without it (or a usage error). Such a
// run needs no display, and a graphical platform only to draw a chart: a script's standard
// error then holds nothing but skipped files and errors.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[], bool& scripted) {
    scripted = hasOption(argc, argv, "-");
    if (!scripted)
        return std::make_unique<QApplication>(argc, argv);
    if (!hasOption(argc, argv, "--chart") && !hasOption(argc, argv, "--pdf"))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Where each output goes; empty: not asked for.
struct Outputs {
    QString csv, chart, xlsx, pdf;
};

int runWithoutWindow(const Outputs& outputs, const QStringList& paths,
                     const AnalysisSettings& settings) {
    const Journal journal = ReadJournal(paths);
    for (const SkippedFile& skipped : journal.skipped)
        print(stderr, skipped.file + QStringLiteral(": ") + skipped.reason);
    std::vector<const PupilResult*> results;
    for (const PupilResult& p : journal.pupils)
        results.push_back(&p);
    const ClassAnalysis analysis = Analyze(results, settings);
    const ClassSummary& summary = analysis.summary;

    bool written = true;
    auto save = [&written](const QString& path, const QByteArray& bytes) {
        if (path.isEmpty())
            return;
        if (const QString error = SaveWhole(path, bytes); !error.isEmpty()) {
            print(stderr,
                  QStringLiteral("suvelar-journal: не удалось записать %1: %2").arg(path, error));
            written = false;
        }
    };
    save(outputs.csv, AnalysisCsv(analysis));
    if (!outputs.chart.isEmpty())
        save(outputs.chart, AnswerChartPng(summary));
    // What could not be made is said, and nothing is written for it.
    auto saveMade = [&](const QString& path, const QByteArray& bytes, const QString& why) {
        if (bytes.isEmpty()) {
            print(stderr, QStringLiteral("suvelar-journal: %1: %2").arg(path, why));
            written = false;
            return;
        }
        save(path, bytes);
    };
    if (!outputs.xlsx.isEmpty()) {
        QString error;
        const QByteArray book = WorkbookXlsx(analysis, &error);
        saveMade(outputs.xlsx, book, error);
    }
    if (!outputs.pdf.isEmpty())
        saveMade(outputs.pdf, ReportPdf(analysis, settings), QStringLiteral("отчёт не рисуется"));

    print(stdout, QStringLiteral("Прочитано файлов: %1, пропущено: %2, средний процент: %3")
                      .arg(journal.pupils.size())
                      .arg(journal.skipped.size())
                      .arg(journal.pupils.empty() ? QStringLiteral("—")
                                                  : FormatAverage(summary.averagePercent)));
    print(stdout, AnalysisSummaryLine(analysis));
    if (!written)
        return kUsage;
    return journal.pupils.empty() ? kNoneRead : kRead;
}

} // namespace

int main(int argc, char* argv[]) {
    bool scripted = false;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, scripted);
    QCoreApplication::setApplicationName(QStringLiteral("suvelar-journal"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Журнал результатов: файлы результатов теста класса в одной таблице."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Записать таблицу в CSV и не открывать окно."),
                                 QStringLiteral("OUT.csv"));
    const QCommandLineOption chart(QStringLiteral("chart"),
                                   QStringLiteral("Записать диаграмму в PNG и не открывать окно."),
                                   QStringLiteral("OUT.png"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Показать версию."));
    const QCommandLineOption xlsx(QStringLiteral("xlsx"),
                                  QStringLiteral("Записать книгу Excel и не открывать окно."),
                                  QStringLiteral("OUT.xlsx"));
    const QCommandLineOption pdf(QStringLiteral("pdf"),
                                 QStringLiteral("Записать отчёт в PDF и не открывать окно."),
                                 QStringLiteral("OUT.pdf"));
    parser.addOptions({csv, chart, xlsx, pdf, help, version});
    parser.addOptions(AnalysisOptions());
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("Файлы результатов или папки с ними."),
                                 QStringLiteral("[PATH...]"));
    const bool parsed = parser.parse(QCoreApplication::arguments());
    if (parsed && parser.isSet(help)) {
        print(stdout, parser.helpText().trimmed());
        return kRead;
    }
    if (parsed && parser.isSet(version)) {
        print(stdout, QStringLiteral("suvelar-journal ") + QCoreApplication::applicationVersion());
        return kRead;
    }
    const QStringList paths = parser.positionalArguments();
    const Outputs outputs = {parser.value(csv), parser.value(chart), parser.value(xlsx),
                             parser.value(pdf)};
    const bool toFiles = parsed && (parser.isSet(csv) || parser.isSet(chart) ||
                                    parser.isSet(xlsx) || parser.isSet(pdf));
    if (!parsed || (toFiles && paths.isEmpty()) ||
        (toFiles && outputs.csv.isEmpty() && outputs.chart.isEmpty() && outputs.xlsx.isEmpty() &&
         outputs.pdf.isEmpty())) {
        print(stderr,
              QStringLiteral("suvelar-journal: ") +
                  (parsed ? QStringLiteral("не указаны файлы или папки") : parser.errorText()));
        print(stderr, QStringLiteral("Запуск: suvelar-journal [--csv OUT.csv] [--chart OUT.png] "
                                     "[--xlsx OUT.xlsx] [--pdf OUT.pdf] PATH...; подробнее: "
                                     "suvelar-journal --help"));
        return kUsage;
    }
    AnalysisSettings settings;
    if (const QString error = parsed ? ReadAnalysisOptions(parser, settings) : QString();
        !error.isEmpty()) {
        print(stderr, QStringLiteral("suvelar-journal: ") + error);
        return kUsage;
    }
    if (toFiles)
        return runWithoutWindow(outputs, paths, settings);
    if (scripted) {
        // Options that shape the results but name no output.
        print(stderr,
              QStringLiteral(
                  "suvelar-journal: не указан файл для записи (--csv, --chart, --xlsx, --pdf)"));
        return kUsage;
    }

    InitializeToolkit();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/JOURNALICON.png")));
    JournalWindow window;
    window.show();
    if (!paths.isEmpty())
        window.Load(paths);
    return QApplication::exec();
}
