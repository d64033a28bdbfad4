#pragma once
// The teacher's journal: the quiz's results files read back, a class summed up, and the table
// written as CSV. Only reads what it is given; nothing here needs a window.
#include "QuestionBank.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QThreadPool;

// Files larger than this are skipped unread: a results file is a few hundred bytes.
inline constexpr qint64 kMaxResultsFileSize = 64 * 1024;

// One pupil's results file.
struct PupilResult {
    QString file;        // the path as given or found
    QString pupil;       // line 1 without its final " класс", as written
    QString schoolClass; // the class as typed: the last word of pupil, with a number before it
    std::array<QString, kQuestionCount> answers;  // the pupil's answer column, as written
    std::array<QString, kQuestionCount> keyShown; // the correct-answer column, as written
    int correct = 0;                              // answers equal to the key
    int percent = 0;                              // the quiz's percentage of correct
    QString percentInFile;                        // the digits on line 25
    QStringList remarks; // what shows the file was edited or re-saved after the quiz wrote it
    QDateTime modified;  // the file's modification time, when read from a file

    // Whether the answer to question k (1..18) is the key's.
    bool Right(int k) const;
};

struct SkippedFile {
    QString file;
    QString reason;
    QString pupil = {}; // line 1 without " класс", when the file has such a line 1
};

// The bytes of a results file as read: the pupil, or why the bytes are not a results file
// (then pupil.pupil still holds line 1's name when line 1 reads as a results file's, as in a
// file cut off: whose file it is).
struct ParsedResults {
    PupilResult pupil;
    QString reason; // empty when the bytes are a results file
    bool ok() const { return reason.isEmpty(); }
};
ParsedResults ParseResults(const QByteArray& bytes);

// The class on a results file's line 1 (without " класс"): its last word, joined with the word
// before it when that one is a number from 1 to 11 ("11 Б"); empty when line 1 has no blank.
QString SchoolClassOf(const QString& pupil);

// A file as the system knows it, whatever path leads to it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a file was when read: its identity, size and modification time.
struct FileStamp {
    FileIdentity identity;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// What an earlier reading had and this one could not reach (a file server down, a folder gone
// or a file unreadable for now): the earlier reading of it stands, and it is tried again.
struct Unanswered {
    QString path;
    bool folder = false; // a folder that could not be listed: all it held stands
    QString reason;      // the system's error in words
    bool operator==(const Unanswered&) const = default;
};

// A file read so lately that a change may not yet show in its stamp (a mount's times may be
// whole seconds, a disk's a few milliseconds): it is read again until its stamp has stood long
// enough, and its bytes compared.
struct UnsettledFile {
    qint64 readAtNs = 0; // when first read with this stamp, on a steady clock
    size_t digest = 0;   // of the bytes then read
};

struct Journal {
    std::vector<PupilResult> pupils; // as SortJournal orders them
    std::vector<SkippedFile> skipped;
    // Every file read, by path, as it was then: a reading again reads only what changed.
    QHash<QString, FileStamp> stamps;
    // Every file the run read or looked at (but the journal's own outputs met in a folder,
    // never a pupil's), and the folders it went through as given: what an output must not
    // replace.
    std::vector<FileIdentity> examined;
    QStringList folders;
    std::vector<Unanswered> unanswered; // in path order
    QHash<QString, UnsettledFile> unsettled;
    bool cancelled = false;
};

// Reads the results files under the paths. A file named is read whatever its name; in a
// folder, subfolders included, every file up to 64 KB is looked at and read when it is a
// results file, but for one named like the journal's own outputs (NamedLikeOutput): never a
// pupil's, listed when it holds results. What could not be read or looked at is listed with
// the reason, and so is a file named *.txt, *.text or without an extension that is not a
// results file (other files are documents and pictures beside the results). Links met in a folder
// are not followed, and names starting with a dot are left alone, as a file manager hides them.
// progress(done, total) is called as files are read, from the calling thread; a set cancel stops
// the walk and the reading at the next entry.
//
// With an earlier reading of the same paths, a file whose stamp has not changed is not read
// again: what it gave then stands. A file that does not read as results and was changed in
// the last two seconds is taken to be still being written: it is neither shown nor listed,
// and is read again next time. A file whose stamp is new since that reading, or that was
// changed in the last two seconds, is read again, and its bytes compared, until its stamp has
// stood two seconds. What that reading had and this one cannot reach for an error (a folder
// that does not list, a file that does not open or read; not one that is gone from a folder
// listed) stands as read then, and is named in unanswered.
//
// The files are read by the calling thread with helpers from ReadingPool().
Journal ReadJournal(const QStringList& paths,
                    const std::function<void(int done, int total)>& progress = {},
                    const std::atomic_bool* cancel = nullptr, const Journal* earlier = nullptr);
// For tests: called on a reading thread before each file is read, so that a test can hold a
// reading while it is under way. None unless set.
using ReadingHook = void (*)(const QString& path);
void SetReadingHook(ReadingHook hook);
// Whether two readings found the same: the same files with the same stamps and, of those read
// again to be sure, the same bytes; the same skipped and the same unanswered.
bool SameReading(const Journal& a, const Journal& b);

// The threads that read files, kept between readings (a watched folder polled every second
// makes no new thread a poll); they go after a minute unused. A reading may run in it too.
QThreadPool& ReadingPool();

// Whether a walk of a folder looks at a file of that name and lists it when it is no results
// file: *.txt, *.text (any case) or no extension, and not hidden.
bool NamedLikeResults(const QString& fileName);

// Pupils as a school lists them (Order.h): class by class, by name within a class, a pupil's
// files together (however the name was typed) and in the order of their paths.
void SortJournal(std::vector<PupilResult>& pupils);
// Whether a comes before b in a Russian alphabetical order.
bool RussianLess(const QString& a, const QString& b);

// The system's error code in Russian words: "нет доступа", "нет такого файла"...
QString SystemErrorText(int code);

// The class at a glance.
struct ClassSummary {
    int files = 0;   // the results read (an analysis counts one a pupil in the shares and average)
    int pupils = 0;  // different pupils among them (copies of one file count once)
    int classes = 0; // different classes among them (CompareKey)
    QString schoolClass; // the class when all are of one class, as its first pupil typed it
    std::array<double, kQuestionCount> rightShare{}; // 0..1 per question
    double averagePercent = 0;                       // of the files' percentages
    std::vector<int> hardest; // questions (1..18) with the lowest share, unless all are equal
};
ClassSummary Summarize(const std::vector<const PupilResult*>& pupils);
ClassSummary Summarize(const std::vector<PupilResult>& pupils);

// "учеников: 11, файлов: 13".
QString CountText(const ClassSummary& summary);

// "61,5": a percentage with one decimal, as the window and the summary line show it.
QString FormatAverage(double percent);

// A column of the journal's table, in the window and the CSV alike: its title, a pupil's text
// under it as written, and for a column of numbers the number to sort by (none: text).
struct JournalColumn {
    QString title;
    std::function<QString(const PupilResult&)> text;
    std::function<std::optional<qint64>(const PupilResult&)> number;
};
// Файл, Ученик, Класс, Верно, Процент, Процент в файле, Замечания, А1..А18.
const std::vector<JournalColumn>& JournalColumnTable();
// The places of those columns.
enum JournalColumnIndex {
    kFileColumn,
    kPupilColumn,
    kClassColumn,
    kCorrectColumn,
    kPercentColumn,
    kPercentInFileColumn,
    kRemarksColumn,
    kFirstAnswerColumn
};
QStringList JournalColumns();
QStringList JournalRow(const PupilResult& pupil);

// Rows as a spreadsheet opens them: UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF
// line ends, a cell that would read as a formula behind an apostrophe.
QByteArray CsvTable(const QList<QStringList>& rows);
