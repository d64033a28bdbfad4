// Measures the journal on a class far larger than any: N results files (1,000 unless told)
// written by the quiz's layout into a scratch folder, then, alternating, in rounds:
//   floor     a plain read: the folder listed, every file opened and read whole;
//   journal   ReadJournal (list, read, parse, check) and the summary and CSV of all pupils.
// Prints the medians with the load average. Warm cache: both read the same files, which the
// first round has brought in; a cold cache would add the same disk time to both.
//   journal_bench [--files N] [--rounds R]
#include "Analysis.h"
#include "ClassFolder.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <class F> double msOf(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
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
    if (!WriteClassFolder(dir.path(), files))
        return 1;

    const double loadBefore = LoadAverage();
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
                files, rounds, loadBefore, LoadAverage());
    std::printf("plain read (floor): median %.1f ms (min %.1f)\n", Median(floor),
                *std::min_element(floor.begin(), floor.end()));
    std::printf("journal read + summary + CSV: median %.1f ms (min %.1f), %d pupils read\n",
                Median(journal), *std::min_element(journal.begin(), journal.end()), read);
    const bool met = Median(journal) < 1000 && read == files;
    std::printf("target: under 1000 ms for 1,000 files: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 2;
}
