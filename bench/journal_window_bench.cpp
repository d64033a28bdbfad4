// Measures the journal's window on a class far larger than any: N results files (10,000 unless
// told) written by the quiz's layout into 30 subfolders, then, in rounds, Load on the folder
// until the table and the chart are painted (waiting asleep in the event loop, as the program
// does), with a timer ticking every 10 ms meanwhile to see how long the window ever went
// without handling an event. Beside each load, by turns before and after it, the journal's own
// command line reads the same folder (process start to exit, the CSV of every pupil written):
// the window is to show the class no later. Prints the medians, the longest stall and the peak
// memory of each (the window's process, file writing included; the command line's largest),
// with the load average. Offscreen; warm cache (a first read brings the files in).
//   journal_window_bench [--files N] [--rounds R] [--journal PATH-TO-suvelar-journal]
#include <cstddef>

#include "AnswerChart.h"
#include "Application.h"
#include "ClassFolder.h"
#include "JournalWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWatchedMs = 5000;

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// One run of the command line on the folder: its time from start to exit and its peak
// memory. Spawned, not forked: a forked child's peak would count this process's pages.
struct Run {
    double ms = -1; // -1: it failed
    double peakMegabytes = 0;
};

Run commandLineRun(const char* program, const QString& folder, const QString& csv) {
    const QByteArray csvPath = QFile::encodeName(csv);
    const QByteArray folderPath = QFile::encodeName(folder);
    std::vector<char*> args = {const_cast<char*>(program), const_cast<char*>("--csv"),
                               const_cast<char*>(csvPath.constData()),
                               const_cast<char*>(folderPath.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {double(clock.nsecsElapsed()) / 1e6, usage.ru_maxrss / 1024.0};
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int files = 10000;
    int rounds = 5;
    const char* program = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--journal") == 0)
            program = argv[i + 1];
    }
    QApplication app(argc, argv);
    InitializeToolkit();
    QTemporaryDir dir;
    if (!WriteClassFolder(dir.path(), files))
        return 1;
    // The command line's table goes beside the class, not into it.
    QTemporaryDir outputs;
    const QString csv = outputs.filePath(QStringLiteral("class.csv"));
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

    const double loadBefore = LoadAverage();
    std::vector<double> times;
    std::vector<double> commandLine;
    double commandLinePeak = 0;
    // By turns, so that a change in the machine's load weighs on both alike.
    auto runCommandLine = [&] {
        if (!program)
            return true;
        const Run run = commandLineRun(program, dir.path(), csv);
        commandLine.push_back(run.ms);
        commandLinePeak = std::max(commandLinePeak, run.peakMegabytes);
        return run.ms >= 0;
    };
    double longestStall = 0;
    double firstLoadPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0 && !runCommandLine())
            return 1;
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
        // Waited for as the application waits, asleep in its event loop, looked at every
        // millisecond. processEvents with a time never sleeps: it kept one of two cores busy
        // beside the reading.
        QEventLoop waiting;
        QTimer look;
        look.setTimerType(Qt::PreciseTimer);
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, &waiting, [&] {
            if (!window.Loading())
                waiting.quit();
        });
        look.start();
        waiting.exec();
        // Shown: the table and the chart painted once.
        window.repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        tick.stop();
        longestStall = std::max(longestStall, std::max(stall, double(sinceTick.elapsed())));
        if (window.ShownPupils().size() != size_t(files))
            return 1;
        if (round == 0)
            firstLoadPeak = peakMegabytes();
        if (round % 2 == 1 && !runCommandLine())
            return 1;
    }
    const double loadAfter = LoadAverage();
    const double peak = peakMegabytes();
    // Watched (as a folder opened is), the class is read again every second: what the window
    // stands meanwhile, and what memory the readings again take.
    double pollStall = 0;
    {
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { pollStall = std::max(pollStall, double(sinceTick.restart())); });
        sinceTick.start();
        tick.start();
        QEventLoop watching;
        QTimer::singleShot(kWatchedMs, &watching, &QEventLoop::quit);
        watching.exec();
    }
    // Peaks: after the first load, and after reloads, when the journal shown and the one
    // being read are both held for a moment.
    std::printf("| %d files in the window, table and chart painted | %.0f ms (min %.0f) | "
                "longest stall %.0f ms | peak %.1f MB after one load, %.1f MB after %d "
                "(%.1f MB before the window) | load %.2f before, %.2f after |\n",
                files, Median(times), *std::min_element(times.begin(), times.end()), longestStall,
                firstLoadPeak, peak, rounds, beforeWindow, loadBefore, loadAfter);
    std::printf("| watched for %d s, read again every second | longest stall %.0f ms | peak %.1f "
                "MB |\n",
                kWatchedMs / 1000, pollStall, peakMegabytes());
    if (!program)
        return Median(times) <= 500 && firstLoadPeak <= 60 ? 0 : 2;
    const bool inTime = Median(times) <= Median(commandLine);
    const bool inMemory = firstLoadPeak <= 60;
    std::printf("| %d files read by the command line (--csv), process start to exit | %.0f ms "
                "(min %.0f) | peak %.1f MB |\n",
                files, Median(commandLine),
                *std::min_element(commandLine.begin(), commandLine.end()), commandLinePeak);
    std::printf("target: the window no later than the command line (%.2f x), within 60 MB after "
                "one load: %s, %s\n",
                Median(times) / Median(commandLine), inTime ? "met" : "MISSED",
                inMemory ? "met" : "MISSED");
    return inTime && inMemory ? 0 : 2;
}
