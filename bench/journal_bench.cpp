// Measures the journal on a class far larger than any: N results files (1,000 unless told)
// written by the quiz's layout into a scratch folder, then, alternating, in rounds:
//   floor     a plain read: the folder listed, every file opened and read whole;
//   journal   ReadJournal (list, read, parse, check) and the summary and CSV of all pupils.
// Prints the medians with the load average. Warm cache: both read the same files, which the
// first round has brought in; a cold cache would add the same disk time to both.
//   journal_bench [--files N] [--rounds R]
#include "Analysis.h"
#include "Cp1251.h"
#include "QuestionBank.h"
#include "ResultsFormat.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double msOf(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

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

} // namespace

int main(int argc, char* argv[]) {
    int files = 1000;
    int rounds = 11;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    std::mt19937 rng(20261216);
    for (int n = 0; n < files; ++n) {
        QFile f(dir.filePath(QStringLiteral("%1/Ученик%2.txt").arg(n % 30).arg(n)));
        if (n < 30)
            QDir().mkpath(dir.filePath(QString::number(n)));
        if (!f.open(QIODevice::WriteOnly) || f.write(resultsFile(n, rng)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }

    const double loadBefore = loadAverage();
    std::vector<double> floor, journal;
    int read = 0;
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(msOf([&] {
            qsizetype bytes = 0;
            QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    bytes += f.readAll().size();
            }
            if (bytes == 0)
                std::fprintf(stderr, "nothing read\n");
        }));
        journal.push_back(msOf([&] {
            const Journal j = ReadJournal({dir.path()});
            std::vector<const PupilResult*> all;
            for (const PupilResult& p : j.pupils)
                all.push_back(&p);
            const ClassAnalysis analysis = Analyze(all, {});
            const QByteArray csv = AnalysisCsv(analysis);
            read = analysis.files + int(csv.isEmpty());
        }));
    }
    std::printf("%d results files, %d rounds, load average %.2f before and %.2f after (2 cores)\n",
                files, rounds, loadBefore, loadAverage());
    std::printf("plain read (floor): median %.1f ms (min %.1f)\n", median(floor),
                *std::min_element(floor.begin(), floor.end()));
    std::printf("journal read + summary + CSV: median %.1f ms (min %.1f), %d pupils read\n",
                median(journal), *std::min_element(journal.begin(), journal.end()), read);
    const bool met = median(journal) < 1000 && read == files;
    std::printf("target: under 1000 ms for 1,000 files: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 2;
}
