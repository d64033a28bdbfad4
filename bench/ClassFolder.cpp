/*
 * Generates reproducible pupils' results files for benchmarks and supplies the load and median
 * figures. One seeded generator runs through all the files in order, so a file's answers depend on
 * the draws made for those before it. Each text is built in memory, encoded as CP1251 and written
 * in one call; the first failure stops the run and leaves earlier files in place.
 */
#include "ClassFolder.h"

#include "Cp1251.h"
#include "QuestionBank.h"
#include "ResultsFormat.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// A pupil's file as the quiz writes it; some end the test early.
QByteArray resultsFile(int pupil, std::mt19937& rng) {
    std::uniform_int_distribution<int> option(1, 4);
    // About one pupil in five stops after 0 to 17 answers; the rest reach 18.
    const int answered = rng() % 5 == 0 ? int(rng() % 18) : 18;
    QStringList lines = {ResultsHeader(QStringLiteral("Ученик%1").arg(pupil), QStringLiteral("Имя"),
                                       QStringLiteral("Отчество"),
                                       QStringLiteral("%1А").arg(9 + pupil % 3)),
                         QString(), ResultsDashLine(), ResultsHeading(), ResultsDashLine()};
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const bool done = k <= answered;
        // Drawn even for unanswered questions, whose row stays blank and adds nothing to the
        // score.
        const int chosen = option(rng);
        right += done && chosen == QuestionAt(k).correct;
        lines << ResultsRow(k, done ? QString::number(chosen) : QString(),
                            done ? QString::number(QuestionAt(k).correct) : QString());
    }
    lines << ResultsDashLine() << ResultsPercentLine(PercentOf(right));
    return QByteArray::fromStdString(
        cp1251::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

} // namespace

bool WriteClassFolder(const QString& folder, int files) {
    const QDir dir(folder);
    std::mt19937 rng(20261216);
    for (int n = 0; n < files; ++n) {
        // The first 30 files each go to a different subfolder, so creating them here covers every
        // later n % 30: file 31 lands in folder 1.
        if (n < 30)
            dir.mkpath(QString::number(n));
        QFile f(dir.filePath(QStringLiteral("%1/Ученик%2.txt").arg(n % 30).arg(n)));
        if (!f.open(QIODevice::WriteOnly) || f.write(resultsFile(n, rng)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return false;
        }
    }
    return true;
}

double LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    // Takes the text before the first space, so "0.42 0.36 ..." gives 0.42.
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Needs at least one value. For an even count it returns the upper middle one: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
