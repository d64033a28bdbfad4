#pragma once
// One reading of some paths: the quiz's results files found under them and read back, what was
// skipped and why, and what a reading again needs to read only what changed.
#include "FolderWalk.h"
#include "ResultsParser.h"
#include "SystemError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

class QThreadPool;

struct SkippedFile {
    QString file;
    QString reason;
    QString pupil = {}; // line 1 without " класс", when the file has such a line 1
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
