// suvelar-journal: the quiz's results files of a class at a glance. With --csv or --chart it
// writes those and opens no window, for scripts.
#include "AnswerChart.h"
#include "Application.h"
#include "Journal.h"
#include "JournalWindow.h"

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
    if (!hasOption(argc, argv, "--chart"))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int runWithoutWindow(const QString& csvPath, const QString& chartPath, const QStringList& paths) {
    const Journal journal = ReadJournal(paths);
    for (const SkippedFile& skipped : journal.skipped)
        print(stderr, skipped.file + QStringLiteral(": ") + skipped.reason);
    const ClassSummary summary = Summarize(journal.pupils);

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
    std::vector<const PupilResult*> pupils;
    for (const PupilResult& p : journal.pupils)
        pupils.push_back(&p);
    save(csvPath, JournalCsv(pupils));
    if (!chartPath.isEmpty())
        save(chartPath, AnswerChartPng(summary));

    print(stdout, QStringLiteral("Прочитано файлов: %1, пропущено: %2, средний процент: %3")
                      .arg(journal.pupils.size())
                      .arg(journal.skipped.size())
                      .arg(journal.pupils.empty() ? QStringLiteral("—")
                                                  : FormatAverage(summary.averagePercent)));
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
    parser.addOptions({csv, chart, help, version});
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
    const bool toFiles = parsed && (parser.isSet(csv) || parser.isSet(chart));
    if (!parsed || (toFiles && paths.isEmpty()) ||
        (toFiles && parser.value(csv).isEmpty() && parser.value(chart).isEmpty())) {
        print(stderr,
              QStringLiteral("suvelar-journal: ") +
                  (parsed ? QStringLiteral("не указаны файлы или папки") : parser.errorText()));
        print(stderr, QStringLiteral("Запуск: suvelar-journal [--csv OUT.csv] [--chart OUT.png] "
                                     "PATH...; подробнее: suvelar-journal --help"));
        return kUsage;
    }
    if (toFiles)
        return runWithoutWindow(parser.value(csv), parser.value(chart), paths);
    if (scripted)
        return kUsage; // unreachable: every option opens no window or is an error

    InitializeToolkit();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/JOURNALICON.png")));
    JournalWindow window;
    window.show();
    if (!paths.isEmpty())
        window.Load(paths);
    return QApplication::exec();
}
