#pragma once
// The teacher's journal: the quiz's results files read back, a class summed up, and the table
// written as CSV. Only reads what it is given; nothing here needs a window.
#include "QuestionBank.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Files larger than this are skipped unread: a results file is a few hundred bytes.
inline constexpr qint64 kMaxResultsFileSize = 64 * 1024;

// One pupil's results file.
struct PupilResult {
    QString file;        // the path as given or found
    QString pupil;       // line 1 without its final " класс", as written
    QString schoolClass; // what follows the last blank of pupil
    std::array<QString, kQuestionCount> answers;  // the pupil's answer column, as written
    std::array<QString, kQuestionCount> keyShown; // the correct-answer column, as written
    int correct = 0;                              // answers equal to the key
    int percent = 0;                              // the quiz's percentage of correct
    QString percentInFile;                        // the digits on line 25
    QStringList remarks; // what shows the file was edited before it was saved

    // Whether the answer to question k (1..18) is the key's.
    bool Right(int k) const;
};

struct SkippedFile {
    QString file;
    QString reason;
};

// The bytes of a results file as read: the pupil, or why the bytes are not a results file.
struct ParsedResults {
    PupilResult pupil;
    QString reason; // empty when the bytes are a results file
    bool ok() const { return reason.isEmpty(); }
};
ParsedResults ParseResults(const QByteArray& bytes);

struct Journal {
    std::vector<PupilResult> pupils; // ordered by pupil, then file
    std::vector<SkippedFile> skipped;
};

// Reads the results files under the paths: a file named is read whatever its name; in a
// folder, files named *.txt or *.text (any case), subfolders included. Links met in a folder
// are not followed. progress(done, total) is called as files are read, from the calling
// thread; a set cancel stops the reading early.
Journal ReadJournal(const QStringList& paths,
                    const std::function<void(int done, int total)>& progress = {},
                    const std::atomic_bool* cancel = nullptr);

// The class at a glance.
struct ClassSummary {
    int pupils = 0;
    std::array<double, kQuestionCount> rightShare{}; // 0..1 per question
    double averagePercent = 0;                       // of the pupils' percentages
    std::vector<int> hardest; // questions (1..18) with the lowest share, unless all are equal
};
ClassSummary Summarize(const std::vector<const PupilResult*>& pupils);
ClassSummary Summarize(const std::vector<PupilResult>& pupils);

// "61,5": a percentage with one decimal, as the window and the summary line show it.
QString FormatAverage(double percent);

// The table's 25 column titles: Файл, Ученик, Класс, Верно, Процент, Процент в файле,
// Замечания, А1..А18.
QStringList JournalColumns();
// The texts of a pupil's row under those columns, as written.
QStringList JournalRow(const PupilResult& pupil);

// The table as a spreadsheet opens it: UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF
// line ends, a cell that would read as a formula behind an apostrophe.
QByteArray JournalCsv(const std::vector<const PupilResult*>& pupils);

// Writes the file whole or leaves what was there: the error's text, empty once written.
QString SaveWhole(const QString& path, const QByteArray& bytes);
