#pragma once
// A class's results as the teacher reads them: each pupil once with the attempt that counts,
// marks, who is missing from the class list, late files, and what each question drew. The
// table, the CSV, the workbook and the printed report are all made from this.
#include "Attempts.h"
#include "ClassSummary.h"
#include "ColumnTable.h"
#include "ItemAnalysis.h"
#include "Marks.h"
#include "Roster.h"

#include <functional>

struct AnalysisSettings {
    MarkThresholds marks;
    AttemptRule attempts = AttemptRule::Best;
    std::optional<std::vector<RosterEntry>> roster;
    QString rosterFile;        // where the list was read: an input no output may replace
    QDateTime lessonEnd;       // files changed later are marked; invalid: none are
    bool everyAttempt = false; // a line for every file, not only the one that counts
    // Only this class (as typed names compare), "" for pupils without one; none: every class.
    std::optional<QString> onlyClass;
};

// A line of the table: a pupil's file, or a pupil on the class list without one.
struct JournalLine {
    const PupilResult* result = nullptr; // null: on the list, no file
    QString pupil;                       // line 1 as written, or the list's name and class
    // The class's one name (SchoolClasses), however this file typed it.
    QString schoolClass;
    int mark = 0;     // 2..5, 0 without a file
    int attempts = 0; // the pupil's files
    bool counted = false;
    bool late = false;
    bool offRoster = false;
    QStringList remarks;     // the file's own, then what the analysis found
    bool unreadable = false; // on the list, no file read, a file of the pupil's skipped
    // A pupil without a file: the list's name (with a file: PupilName(*result)).
    QString name;
    // The pupil's place among the analysis's pupils: one pupil's lines share it.
    int pupilIndex = 0;
    // The class's place in the school's order (Order.h), the same however it was typed.
    int classRank = 0;
};

struct ClassTotals {
    QString schoolClass; // the class's one name (SchoolClasses)
    int pupils = 0;
    int files = 0;
    int missing = 0;
    double averagePercent = 0;
    MarkCounts marks;
};

struct ClassAnalysis {
    // By pupil in the order of the results (the journal's: class by class, by name within a
    // class), a pupil's files together; then the pupils missing from the class list, class by
    // class and by name.
    std::vector<JournalLine> lines;
    std::vector<const PupilResult*> counted; // one file a pupil
    ClassSummary summary;                    // of the counted files
    MarkCounts marks;
    std::array<QuestionItem, kQuestionCount> items;
    std::vector<ClassTotals> classes; // in the school's order, no class last
    int files = 0;
    int missing = 0;    // on the list without a file
    int unreadable = 0; // on the list with files skipped alone
    int late = 0;
    int offRoster = 0;
    // The earliest and latest modification times of the files read; invalid when none is known.
    QDateTime firstModified, lastModified;
};

// A pupil on the class list without a file read whose file was skipped (empty, cut off) is
// shown "файл не читается" with the reason, not "не сдал". The skipped file is the pupil's by
// its line 1 when that reads (as a results file's name is matched); else by its name, less
// .txt or .text, in words split at blanks, "_" and ".": the surname, then as many of first
// name and patronymic as given, each whole or as its initial ("Иванов", "Иванов Иван",
// "Петров П.П"), compared as typed names are, when it fits one pupil on the list alone.
ClassAnalysis Analyze(const std::vector<const PupilResult*>& results,
                      const AnalysisSettings& settings,
                      const std::vector<SkippedFile>& skipped = {});

// "2026-12-16 10:45" (or with seconds), or "16.12.2026 10:45", local time.
std::optional<QDateTime> ParseLessonEnd(const QString& text);
// A file's time as the outputs show it: "2026-12-16 10:45:07", local time; empty when unknown.
QString FormatFileTime(const QDateTime& time);

// The classes' table: Класс, Учеников, Файлов, Не сдали, Средний процент, Средняя оценка,
// «5», «4», «3», «2».
QStringList ClassColumns();
QStringList ClassRow(const ClassTotals& totals);

// "Учеников: 3, не сдали: 1, оценки: «5» 1, «4» 1, «3» 0, «2» 1, средняя оценка 3,7": the
// class in a line; missing pupils, pupils off the list and late files only when there are any.
QString AnalysisSummaryLine(const ClassAnalysis& analysis);

// "Класс 10А", "Классы 10А, 10Б": the classes of the lines for a report's heading.
QString ClassesTitle(const ClassAnalysis& analysis);
