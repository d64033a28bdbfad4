// suvelar-journal: the quiz's results files of a class at a glance. With --csv, --chart,
// --xlsx or --pdf it writes those and opens no window, for scripts.
#include "AnalysisOptions.h"
#include "AnswerChart.h"
#include "Application.h"
#include "Desktop.h"
#include "Journal.h"
#include "JournalWindow.h"
#include "Order.h"
#include "Output.h"
#include "OutputOptions.h"
#include "Report.h"
#include "Workbook.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

enum ExitCode { kRead = 0, kNoneRead = 1, kUsage = 2 };

const char* const kProgram = "suvelar-journal";

// A file or pipe gets UTF-8 and '\n', as on every system; a Windows console its own way.
void print(std::FILE* stream, const QString& text) {
    if (WriteToConsole(stream, text + u'\n'))
        return;
    std::fputs((text + u'\n').toUtf8().constData(), stream);
    std::fflush(stream);
}

QString usageLine() {
    return QStringLiteral("Запуск: suvelar-journal [ПУТЬ...] или suvelar-journal [--csv ФАЙЛ.csv] "
                          "[--chart ФАЙЛ.png] [--xlsx ФАЙЛ.xlsx] [--pdf ФАЙЛ.pdf] ПУТЬ...; "
                          "подробнее: suvelar-journal --help");
}

int usageError(const QString& message) {
    print(stderr, QString::fromLatin1(kProgram) + QStringLiteral(": ") + message);
    print(stderr, usageLine());
    return kUsage;
}

// Whether an argument before "--" starts with the prefix.
bool hasOption(int argc, char* argv[], const char* prefix) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// Qt ends the program when the display named cannot be reached; the teacher gets a sentence
// in Russian and the usage's exit code instead of an abort.
void noDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg)
        return;
    print(stderr, QString::fromLatin1(kProgram) +
                      QStringLiteral(": не удалось открыть окно: нет связи с дисплеем; без окна "
                                     "работают --csv, --chart, --xlsx и --pdf"));
    std::_Exit(kUsage);
}

// A run without a window is a script's, a cron job's: its standard error holds the journal's
// own lines alone. Qt's notes on how it set itself up (no XDG_RUNTIME_DIR under cron) are
// dropped; its critical and fatal messages still go out, by the journal's own printing (a
// Windows window program's Qt sends them to the debugger).
void scriptHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print(stderr, qFormatLogMessage(type, context, message));
}

// The window takes paths alone; any option means a run without it (or a usage error). Such a
// run needs no display, and a graphical platform only to draw a chart or a report: a script's
// standard error then holds nothing but skipped files and errors.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[], bool& scripted) {
    scripted = hasOption(argc, argv, "-") || !WindowSystemAvailable();
    if (!scripted) {
        const QtMessageHandler previous = qInstallMessageHandler(noDisplayHandler);
        auto app = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
        return app;
    }
    qInstallMessageHandler(scriptHandler);
    if (!hasOption(argc, argv, "--chart") && !hasOption(argc, argv, "--pdf"))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Where each output goes; empty: not asked for.
struct Outputs {
    QString csv, chart, xlsx, pdf;
    std::vector<std::pair<OutputKind, QString>> all() const {
        return {{OutputKind::Table, csv},
                {OutputKind::Chart, chart},
                {OutputKind::Workbook, xlsx},
                {OutputKind::Report, pdf}};
    }
};

int runWithoutWindow(const Outputs& outputs, const QStringList& paths,
                     const AnalysisSettings& settings) {
    const Journal journal = ReadJournal(paths);
    // Nothing is written when an output would take the place of what was read.
    for (const auto& [kind, path] : outputs.all())
        if (!path.isEmpty())
            if (const QString conflict = OutputConflict(path, kind, journal, settings.rosterFile);
                !conflict.isEmpty()) {
                print(stderr, QString::fromLatin1(kProgram) + QStringLiteral(": ") + conflict);
                return kUsage;
            }
    for (const SkippedFile& skipped : journal.skipped)
        print(stderr, skipped.file + QStringLiteral(": ") + skipped.reason);
    std::vector<const PupilResult*> results;
    for (const PupilResult& p : journal.pupils)
        results.push_back(&p);
    const ClassAnalysis analysis = Analyze(results, settings, journal.skipped);
    const ClassSummary& summary = analysis.summary;
    // A class asked for that no file read has: said, with the classes the files have.
    const bool noneOfClass = settings.onlyClass && analysis.files == 0 && !journal.pupils.empty();
    if (noneOfClass) {
        QStringList classes;
        for (const NamedClass& c : SchoolClasses(journal.pupils))
            classes << (c.name.isEmpty() ? QStringLiteral("(без класса)") : c.name);
        print(stderr, QString::fromLatin1(kProgram) +
                          QStringLiteral(": нет ни одного файла класса «%1»; классы в файлах: %2")
                              .arg(*settings.onlyClass, classes.join(QStringLiteral(", "))));
    }

    bool written = true;
    auto save = [&written](const QString& path, const QByteArray& bytes) {
        if (const QString error = SaveWhole(path, bytes); !error.isEmpty()) {
            print(stderr, QString::fromLatin1(kProgram) +
                              QStringLiteral(": не удалось записать %1: %2").arg(path, error));
            written = false;
        }
    };
    if (!outputs.csv.isEmpty())
        save(outputs.csv, AnalysisCsv(analysis));
    if (!outputs.chart.isEmpty())
        save(outputs.chart, AnswerChartPng(summary));
    // What could not be made is said, and nothing is written for it.
    auto saveMade = [&](const QString& path, const QByteArray& bytes, const QString& why) {
        if (bytes.isEmpty()) {
            print(stderr,
                  QString::fromLatin1(kProgram) + QStringLiteral(": %1: %2").arg(path, why));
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

    // With an output on standard output, the summary goes beside the skipped files.
    bool outputIsStdout = false;
    for (const auto& [kind, path] : outputs.all())
        outputIsStdout = outputIsStdout || IsStandardOutput(path);
    std::FILE* summaryStream = outputIsStdout ? stderr : stdout;
    // With --class, the class's files beside all those read.
    QString read = QString::number(journal.pupils.size());
    if (settings.onlyClass)
        read += QStringLiteral(" (класса %1: %2)")
                    .arg(analysis.classes.empty() ? *settings.onlyClass
                                                  : analysis.classes.front().schoolClass,
                         QString::number(analysis.files));
    print(summaryStream, QStringLiteral("Прочитано файлов: %1, пропущено: %2, средний процент: %3")
                             .arg(read, QString::number(journal.skipped.size()),
                                  analysis.files == 0 ? QStringLiteral("—")
                                                      : FormatAverage(summary.averagePercent)));
    print(summaryStream, AnalysisSummaryLine(analysis));
    if (!written)
        return kUsage;
    return journal.pupils.empty() || noneOfClass ? kNoneRead : kRead;
}

} // namespace

int main(int argc, char* argv[]) {
    UseParentConsole(); // Windows: the lines reach the prompt the journal was run from
    bool scripted = false;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, scripted);
    // Qt takes the system's locale for the C library too, and a Russian one formats numbers
    // with a decimal comma: the workbook's writer would put "46372,4375" for a file's time,
    // which no spreadsheet reads. Numbers in files are the C locale's; Qt's own texts follow
    // QLocale, unaffected.
    std::setlocale(LC_NUMERIC, "C");
    // The window, the chart and the report are drawn in the fonts the program carries, if any.
    if (qobject_cast<QGuiApplication*>(app.get()))
        AddShippedFonts();
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    // The journal speaks Russian whatever the machine's language: Qt's own texts too.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    InstallQtTranslations(russian);
    Application->SetTitle(QStringLiteral("Журнал результатов"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Журнал результатов: файлы результатов теста класса в одной таблице.\n"
                       "Без параметров открывает окно; с --csv, --chart, --xlsx или --pdf пишет "
                       "файлы и окна не открывает. «-» вместо файла — стандартный вывод."));
    // An output: written, and no window opened.
    auto output = [](const char* name, const char* what, const char* valueName) {
        return QCommandLineOption(
            QString::fromLatin1(name),
            QStringLiteral("Записать %1 и не открывать окно.").arg(QString::fromUtf8(what)),
            QString::fromUtf8(valueName));
    };
    const QCommandLineOption csv = output("csv", "таблицу в CSV", "ФАЙЛ.csv");
    const QCommandLineOption chart = output("chart", "диаграмму в PNG", "ФАЙЛ.png");
    const QCommandLineOption xlsx = output("xlsx", "книгу Excel", "ФАЙЛ.xlsx");
    const QCommandLineOption pdf = output("pdf", "отчёт в PDF", "ФАЙЛ.pdf");
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Показать версию."));
    parser.addOptions({csv, chart, xlsx, pdf, help, version});
    parser.addOptions(AnalysisOptions());
    parser.addPositionalArgument(QStringLiteral("ПУТЬ"),
                                 QStringLiteral("Файлы результатов или папки с ними."),
                                 QStringLiteral("[ПУТЬ...]"));
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        print(stdout, parser.helpText().trimmed());
        return kRead;
    }
    if (parser.isSet(version)) {
        print(stdout,
              QString::fromLatin1(kProgram) + u' ' + QCoreApplication::applicationVersion());
        return kRead;
    }
    QStringList paths = parser.positionalArguments();
    // Spelt as Qt spells paths, with '/' between folders, as the window's dialogs give them
    // (on Windows; elsewhere '/' is the only separator).
    for (QString& path : paths)
        path = QDir::fromNativeSeparators(path);
    if (paths.contains(QStringLiteral("-")))
        return usageError(QStringLiteral("«-» означает стандартный вывод и годится только после "
                                         "--csv, --chart, --xlsx или --pdf; файл с таким именем: "
                                         "./-"));
    AnalysisSettings settings;
    if (const QString error = ReadAnalysisOptions(parser, settings); !error.isEmpty())
        return usageError(error);
    const bool toFiles =
        parser.isSet(csv) || parser.isSet(chart) || parser.isSet(xlsx) || parser.isSet(pdf);
    if (toFiles) {
        if (const QString error = OutputsError(parser, {csv, chart, xlsx, pdf}); !error.isEmpty())
            return usageError(error);
        if (paths.isEmpty())
            return usageError(QStringLiteral("не указаны файлы или папки для чтения"));
        const Outputs outputs = {parser.value(csv), parser.value(chart), parser.value(xlsx),
                                 parser.value(pdf)};
        return runWithoutWindow(outputs, paths, settings);
    }
    if (!WindowSystemAvailable()) {
        if (paths.isEmpty()) {
            print(stderr, parser.helpText().trimmed());
            return kUsage;
        }
        return usageError(QStringLiteral("нет дисплея, чтобы открыть окно; без окна работают "
                                         "--csv, --chart, --xlsx и --pdf"));
    }
    if (scripted)
        return usageError(QStringLiteral("не указан файл для записи (--csv, --chart, --xlsx, "
                                         "--pdf); окно открывается без параметров"));

    InitializeToolkit();
    KeepUserSettings(); // the window's mark thresholds; the command line never reads them
    InstallQtTranslations(russian); // in place of the system's, which the toolkit installs
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/JOURNALICON.png")));
    JournalWindow window;
    window.show();
    if (!paths.isEmpty())
        window.Load(paths);
    return QApplication::exec();
}
