#pragma once
// The files that paths stand for: folders walked, each file found looked at and read up to the
// cap, without following links met on the way or blocking on a pipe or device.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>
#include <vector>

struct Journal;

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

// A file to read: named by the user (read and, if need be, listed whatever its name, a link
// followed) or met in a folder; its stamp as found, when it could be looked at.
struct Candidate {
    QString path;
    bool named;
    std::optional<FileStamp> stamp = {};
    bool outputNamed = false; // met in a folder under a name of the journal's outputs
};

// What the paths stand for: the files to read, in the order to read them, and in journal what
// was skipped on the way, the folders walked and every file examined. Files named come first,
// so that one also met in a folder keeps the name it was given. What earlier had that does not
// list now is named in journal's unanswered.
std::vector<Candidate> GatherCandidates(const QStringList& paths, Journal& journal,
                                        const std::atomic_bool* cancel, const Journal* earlier);

// The bytes of a file up to the cap, or why not (then listed says whether to list it). Never
// blocks on a pipe or device. The file's time comes from the same fstat: no second trip to a
// file server. error is the system's code when that is why.
bool ReadCapped(const Candidate& c, QByteArray& bytes, QString& reason, bool& listed,
                QDateTime& modified, std::optional<FileStamp>& stamp, int& error);

// The name after the path's last slash.
QString FileNameOf(const QString& path);

// Whether a cancel has been set.
inline bool Cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Whether a walk of a folder looks at a file of that name and lists it when it is no results
// file: *.txt, *.text (any case) or no extension, and not hidden.
bool NamedLikeResults(const QString& fileName);
