/*
 * Turns a list of results into the figures for a class. One pass sums percentages and right
 * answers and collects the distinct names and classes; the sums are then divided by the number of
 * files, not of pupils. The overload for plain results passes pointers to the first, and the
 * summary keeps none of them.
 */
#include "ClassSummary.h"

#include "Names.h"

#include <QSet>
#include <algorithm>

ClassSummary Summarize(const std::vector<const PupilResult*>& pupils) {
    ClassSummary summary;
    summary.files = int(pupils.size());
    // Returning here keeps the divisions below from dividing by zero.
    if (pupils.empty())
        return summary;
    double percentSum = 0;
    QSet<QString> names;
    QSet<QString> classes;
    for (const PupilResult* p : pupils) {
        percentSum += p->percent;
        for (int k = 1; k <= kQuestionCount; ++k)
            summary.rightShare[size_t(k - 1)] += p->Right(k) ? 1 : 0;
        names.insert(CompareKey(p->pupil));
        classes.insert(CompareKey(p->schoolClass));
    }
    summary.pupils = int(names.size());
    summary.classes = int(classes.size());
    if (classes.size() == 1)
        summary.schoolClass = pupils.front()->schoolClass;
    for (double& share : summary.rightShare)
        share /= summary.files;
    summary.averagePercent = percentSum / summary.files;
    const auto [lowest, highest] =
        std::minmax_element(summary.rightShare.begin(), summary.rightShare.end());
    // Exact comparison of doubles works here: each share is a whole count over the same number of
    // files, so equal counts give equal shares.
    if (*lowest < *highest)
        for (int k = 1; k <= kQuestionCount; ++k)
            if (summary.rightShare[size_t(k - 1)] == *lowest)
                summary.hardest.push_back(k);
    return summary;
}

ClassSummary Summarize(const std::vector<PupilResult>& pupils) {
    std::vector<const PupilResult*> all;
    for (const PupilResult& p : pupils)
        all.push_back(&p);
    return Summarize(all);
}

QString CountText(const ClassSummary& summary) {
    return QStringLiteral("учеников: %1, файлов: %2").arg(summary.pupils).arg(summary.files);
}

QString FormatAverage(double percent) {
    return QString::number(percent, 'f', 1).replace(u'.', u',');
}
