// Measures the journal's window on a class far larger than any: N results files (10,000 unless
// told) written by the quiz's layout into 30 subfolders, then, in rounds, Load on the folder
// until the table and the chart are painted, with a timer ticking every 10 ms meanwhile to see
// how long the window ever went without handling an event. Prints the median time, the longest
// stall and the process's peak memory (its maximum resident set, file writing included), with
// the load average. Offscreen; warm cache (a first read brings the files in).
//   journal_window_bench [--files N] [--rounds R]
#include <cstddef>

#include "AnswerChart.h"
#include "Application.h"
#include "Cp1251.h"
#include "JournalWindow.h"
#include "QuestionBank.h"
#include "ResultsFormat.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// A pupil's file as the quiz writes it; some end the test early.
QByteArray resultsFile(int pupil, std::mt19937& rng) {
    std::uniform_int_distribution<int> option(1, 4);
    const int answered = rng() % 5 == 0 ? int(rng() % 18) : 18;
    QStringList lines = {ResultsHeader(QStringLiteral("Ученик%1").arg(pupil), QStringLiteral("Имя"),
                                       QStringLiteral("Отчество"),
                                       QStringLiteral("%1А").arg(9 + pupil % 3)),
                         QString(), ResultsDashLine(), ResultsHeading(), ResultsDashLine()};
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const bool done = k <= answered;
        const int chosen = option(rng);
        right += done && chosen == QuestionAt(k).correct;
        lines << ResultsRow(k, done ? QString::number(chosen) : QString(),
                            done ? QString::number(QuestionAt(k).correct) : QString());
    }
    lines << ResultsDashLine() << ResultsPercentLine(PercentOf(right));
    return QByteArray::fromStdString(
        cp1251::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int files = 10000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    InitializeToolkit();
    QTemporaryDir dir;
    std::mt19937 rng(20261216);
    for (int n = 0; n < files; ++n) {
        QFile f(dir.filePath(QStringLiteral("%1/Ученик%2.txt").arg(n % 30).arg(n)));
        if (n < 30)
            QDir().mkpath(QFileInfo(f).path());
        if (!f.open(QIODevice::WriteOnly) || f.write(resultsFile(n, rng)) < 0)
            return 1;
    }
    const double beforeWindow = peakMegabytes();
    JournalWindow window;
    window.resize(1100, 760);
    window.show();
    QCoreApplication::processEvents();
    // The cache warmed by a plain read, which keeps nothing.
    for (QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }

    const double loadBefore = loadAverage();
    std::vector<double> times;
    double longestStall = 0;
    double firstLoadPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { stall = std::max(stall, double(sinceTick.restart())); });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        tick.start();
        window.Load({dir.path()});
        while (window.Loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Shown: the table and the chart painted once.
        window.repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        tick.stop();
        longestStall = std::max(longestStall, std::max(stall, double(sinceTick.elapsed())));
        if (window.ShownPupils().size() != size_t(files))
            return 1;
        if (round == 0)
            firstLoadPeak = peakMegabytes();
    }
    const double loadAfter = loadAverage();
    const double peak = peakMegabytes();
    // Peaks: after the first load, and after reloads, when the journal shown and the one
    // being read are both held for a moment.
    std::printf("| %d files in the window, table and chart painted | %.0f ms (min %.0f) | "
                "longest stall %.0f ms | peak %.1f MB after one load, %.1f MB after %d "
                "(%.1f MB before the window) | load %.2f before, %.2f after |\n",
                files, median(times), *std::min_element(times.begin(), times.end()), longestStall,
                firstLoadPeak, peak, rounds, beforeWindow, loadBefore, loadAfter);
    return median(times) <= 500 && firstLoadPeak <= 60 ? 0 : 2;
}
