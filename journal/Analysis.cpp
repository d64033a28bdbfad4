/*
 * Turns the results of a journal into an analysis of a class or several, and that into text.
 * Analyze narrows the files and the roster to the class asked for, then goes through the groups of
 * attempts, filling the totals and the lines together. Roster entries that no counted file matched
 * follow as missing, and only then are the sums divided into averages. The functions after it read
 * the finished analysis for CSV rows, the table of classes and the summary line, and the rows lean
 * on the column order of JournalColumnTable.
 */
#include "Analysis.h"

#include "Names.h"

#include <QHash>

namespace {

const QString kNoFile = QStringLiteral("не сдал");
const QString kLate = QStringLiteral("изменён после конца урока");
const QString kOffRoster = QStringLiteral("нет в списке класса");
const QString kNotCounted = QStringLiteral("попытка не засчитана");

// The totals of a class, found by its compare key, made on first use.
ClassTotals& totalsOf(ClassAnalysis& analysis, QHash<QString, size_t>& byKey,
                      const QString& schoolClass) {
    // Spellings with the same compare key share one entry, which shows the spelling met first.
    const QString key = CompareKey(schoolClass);
    const auto found = byKey.constFind(key);
    if (found != byKey.constEnd())
        return analysis.classes[*found];
    // The size before the push is the new entry's index. An index stays right as the list grows,
    // while a returned reference may not outlast the next call that adds a class.
    byKey.insert(key, analysis.classes.size());
    analysis.classes.push_back({schoolClass, 0, 0, 0, 0, {}});
    return analysis.classes.back();
}

} // namespace

ClassAnalysis Analyze(const std::vector<const PupilResult*>& all,
                      const AnalysisSettings& settings) {
    // An empty key turns the filter off.
    const QString onlyClass = CompareKey(settings.onlyClass);
    auto inClass = [&onlyClass](const QString& schoolClass) {
        return onlyClass.isEmpty() || CompareKey(schoolClass) == onlyClass;
    };
    std::vector<const PupilResult*> results;
    for (const PupilResult* r : all)
        if (inClass(r->schoolClass))
            results.push_back(r);
    // An entry without a class passes whatever the filter, as nothing tells which class it belongs
    // to.
    std::vector<RosterEntry> roster;
    if (settings.roster)
        for (const RosterEntry& entry : *settings.roster)
            if (entry.schoolClass.isEmpty() || inClass(entry.schoolClass))
                roster.push_back(entry);

    ClassAnalysis analysis;
    QHash<QString, size_t> classIndex;
    analysis.files = int(results.size());
    // Runs parallel to the filtered roster, index by index: onRoster sets the flags, and the loop
    // over missing pupils reads them.
    std::vector<bool> handedIn(roster.size(), false);
    auto onRoster = [&](const PupilResult& r) {
        bool found = false;
        // Does not stop at the first match: a pupil entered twice would otherwise have the second
        // entry reported as missing.
        for (size_t i = 0; i < roster.size(); ++i)
            if (RosterMatches(roster[i], r))
                found = handedIn[i] = true;
        return found;
    };

    for (const Attempts& group : GroupAttempts(results, settings.attempts)) {
        // The counted file alone is matched, and its verdict goes for the whole group. The call
        // also marks the roster as handed in. Without a roster nobody is off it.
        const bool offRoster = settings.roster && !onRoster(*group.counted);
        for (const PupilResult* file : group.files) {
            // Told by address, not content, so two files with equal answers stay apart.
            const bool counted = file == group.counted;
            // Strictly after: with the lesson ending at 10:45:00, a file of exactly that time is
            // on time and one a millisecond later is late. If either time is invalid, the file is
            // not late.
            const bool late = settings.lessonEnd.isValid() && file->modified.isValid() &&
                              file->modified > settings.lessonEnd;
            // Counts files, other attempts included, while offRoster below goes up only on a
            // group's counted file.
            analysis.late += late ? 1 : 0;
            ClassTotals& totals = totalsOf(analysis, classIndex, file->schoolClass);
            ++totals.files;
            if (counted) {
                analysis.counted.push_back(file);
                ++totals.pupils;
                // Holds a sum until the division near the end.
                totals.averagePercent += file->percent;
                totals.marks.add(MarkOf(file->percent, settings.marks));
                analysis.marks.add(MarkOf(file->percent, settings.marks));
                analysis.offRoster += offRoster ? 1 : 0;
            }
            // Skipped only after the totals, so an attempt that gets no line still counts among
            // the files and the late ones.
            if (!counted && !settings.everyAttempt)
                continue;
            // The line starts with its own copy of the file's remarks; the notes added below do
            // not reach the PupilResult.
            JournalLine line{file,
                             file->pupil,
                             file->schoolClass,
                             MarkOf(file->percent, settings.marks),
                             int(group.files.size()),
                             counted,
                             late,
                             offRoster,
                             file->remarks};
            if (!counted)
                line.remarks << kNotCounted;
            if (late)
                line.remarks << kLate;
            if (offRoster)
                line.remarks << kOffRoster;
            analysis.lines.push_back(line);
        }
    }
    for (size_t i = 0; i < roster.size(); ++i) {
        if (handedIn[i])
            continue;
        ++analysis.missing;
        // An entry without a class counts only in the overall figure, so the classes' missing can
        // add up to less. A class from which no file came gets its totals here.
        if (!roster[i].schoolClass.isEmpty())
            ++totalsOf(analysis, classIndex, roster[i].schoolClass).missing;
        const QString pupil = roster[i].schoolClass.isEmpty()
                                  ? roster[i].name
                                  : roster[i].name + u' ' + roster[i].schoolClass;
        JournalLine line;
        line.pupil = pupil;
        line.schoolClass = roster[i].schoolClass;
        line.remarks << kNoFile;
        analysis.lines.push_back(line);
    }
    // Percents of 80 and 60 were summed to 140 and become 70 for two pupils. A class known only
    // from missing pupils has none to divide by.
    for (ClassTotals& totals : analysis.classes)
        if (totals.pupils > 0)
            totals.averagePercent /= totals.pupils;
    // Both take the counted files only, so a pupil's repeated attempts do not weigh on the
    // questions' figures.
    analysis.summary = Summarize(analysis.counted);
    analysis.items = AnalyzeItems(analysis.counted);
    return analysis;
}

std::optional<QDateTime> ParseLessonEnd(const QString& text) {
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy HH:mm:ss")}) {
        // Blanks around the text are dropped and runs inside it become one. A format must match
        // the whole text, so a time with seconds fails the shorter format and goes on to the next.
        QDateTime time = QDateTime::fromString(text.simplified(), format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString FormatFileTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

QStringList AnalysisColumns() {
    // AnalysisRow appends its last three cells in this same order.
    return JournalColumns() << QStringLiteral("Оценка") << QStringLiteral("Попыток")
                            << QStringLiteral("Время файла");
}

QStringList AnalysisRow(const JournalLine& line) {
    QStringList row;
    if (line.result) {
        row = JournalRow(*line.result);
    } else {
        // A missing pupil has no result: the row is filled with blanks to the full width, so that
        // the cells appended below still fall under their headings.
        row = QStringList(JournalColumns().size(), QString());
        row[1] = line.pupil;
        row[2] = line.schoolClass;
    }
    // Cells 1, 2 and 6 are the pupil, the class and the remarks in JournalColumnTable; moving
    // columns there means changing these numbers. The line's remarks replace the file's own, which
    // they already include.
    row[6] = line.remarks.join(QStringLiteral("; "));
    // A mark of 0 means none and leaves the cell blank.
    row << (line.mark > 0 ? QString::number(line.mark) : QString())
        << (line.result ? QString::number(line.attempts) : QString())
        << (line.result ? FormatFileTime(line.result->modified) : QString());
    return row;
}

QByteArray AnalysisCsv(const ClassAnalysis& analysis) {
    QList<QStringList> rows = {AnalysisColumns()};
    for (const JournalLine& line : analysis.lines)
        rows << AnalysisRow(line);
    return CsvTable(rows);
}

QStringList ClassColumns() {
    return {QStringLiteral("Класс"),
            QStringLiteral("Учеников"),
            QStringLiteral("Файлов"),
            QStringLiteral("Не сдали"),
            QStringLiteral("Средний процент"),
            QStringLiteral("Средняя оценка"),
            QStringLiteral("«5»"),
            QStringLiteral("«4»"),
            QStringLiteral("«3»"),
            QStringLiteral("«2»")};
}

QStringList ClassRow(const ClassTotals& t) {
    // With no counted pupils the averages stay blank rather than showing a zero.
    QStringList row = {t.schoolClass.isEmpty() ? QStringLiteral("(без класса)") : t.schoolClass,
                       QString::number(t.pupils),
                       QString::number(t.files),
                       QString::number(t.missing),
                       t.pupils > 0 ? FormatAverage(t.averagePercent) : QString(),
                       t.pupils > 0 ? FormatMarkAverage(t.marks.average()) : QString()};
    // Goes down from 5 to 2, as the headings in ClassColumns do.
    for (int mark = 5; mark >= 2; --mark)
        row << QString::number(t.marks.of(mark));
    return row;
}

QString AnalysisSummaryLine(const ClassAnalysis& a) {
    QStringList parts = {QStringLiteral("Учеников: %1").arg(a.counted.size())};
    // Missing, off-roster and late figures appear only when there is something to tell.
    if (a.missing > 0)
        parts << QStringLiteral("не сдали: %1").arg(a.missing);
    if (a.offRoster > 0)
        parts << QStringLiteral("нет в списке: %1").arg(a.offRoster);
    parts << QStringLiteral("оценки: «5» %1, «4» %2, «3» %3, «2» %4")
                 .arg(a.marks.of(5))
                 .arg(a.marks.of(4))
                 .arg(a.marks.of(3))
                 .arg(a.marks.of(2));
    if (a.marks.total() > 0)
        parts << QStringLiteral("средняя оценка %1").arg(FormatMarkAverage(a.marks.average()));
    if (a.late > 0)
        parts << QStringLiteral("файлов после конца урока: %1").arg(a.late);
    return parts.join(QStringLiteral(", "));
}

QString ClassesTitle(const ClassAnalysis& analysis) {
    QStringList names;
    // Classes come in the order Analyze first met them; the one without a name is left out, and
    // with no names the title is empty.
    for (const ClassTotals& t : analysis.classes)
        if (!t.schoolClass.isEmpty())
            names << t.schoolClass;
    if (names.isEmpty())
        return {};
    return (names.size() == 1 ? QStringLiteral("Класс ") : QStringLiteral("Классы ")) +
           names.join(QStringLiteral(", "));
}
