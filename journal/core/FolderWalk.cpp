#include "FolderWalk.h"

#include "FileCalls.h"
#include "Journal.h"
#include "Output.h"
#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace {

// Walks a folder and the folders below it, one at a time (no depth limit but the system's
// path length), noting what it cannot enter.
// A file reached twice (named and in a folder named, or by two hard links) is read once, and
// a folder reached twice (named twice, through a link named, or by a mount of a folder inside
// itself, which would loop) is walked once: both are known by device and inode.
using Seen = std::set<std::pair<quint64, quint64>>;

// Whether an earlier reading had the folder or anything in it.
bool heldUnder(const Journal* earlier, const QString& folder) {
    if (!earlier)
        return false;
    if (earlier->folders.contains(folder))
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    auto under = [&prefix](const QString& path) { return path.startsWith(prefix); };
    return std::any_of(earlier->stamps.keyBegin(), earlier->stamps.keyEnd(), under) ||
           std::any_of(earlier->skipped.begin(), earlier->skipped.end(),
                       [&under](const SkippedFile& s) { return under(s.file); });
}

// A folder that an earlier reading had and that does not list now (its server down, or gone
// with the folder opened): what it held stands, and the trouble is said.
void unanswered(const QString& folder, int code, Journal& journal) {
    journal.unanswered.push_back({folder, true, SystemErrorText(code)});
}

bool firstVisit(const FileIdentity& id, Journal& journal, Seen& seen) {
    if (!seen.insert({id.device, id.inode}).second)
        return false;
    journal.examined.push_back(id);
    return true;
}

void walk(const QString& root, std::vector<Candidate>& found, Journal& journal, Seen& seen,
          const std::atomic_bool* cancel, const Journal* earlier) {
    std::vector<QString> pending = {root};
    while (!pending.empty() && !Cancelled(cancel)) {
        const QString folder = pending.back();
        pending.pop_back();
        FolderListing listing;
        if (const int code = listing.Open(folder); code != 0) {
            if (heldUnder(earlier, folder))
                unanswered(folder, code, journal);
            else
                journal.skipped.push_back(
                    {folder, QStringLiteral("папка не открывается: ") + SystemErrorText(code)});
            continue;
        }
        if (const std::optional<FileIdentity> id = listing.Identity();
            id && !seen.insert({id->device, id->inode}).second)
            continue;
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        std::vector<QString> below;
        for (;;) {
            if (Cancelled(cancel))
                break;
            QString name;
            bool isFolder = false;
            if (int code = 0; !listing.Next(name, isFolder, code)) {
                if (code != 0 && heldUnder(earlier, folder))
                    unanswered(folder, code, journal);
                else if (code != 0)
                    journal.skipped.push_back(
                        {folder,
                         QStringLiteral("папка прочитана не до конца: ") + SystemErrorText(code)});
                break;
            }
            if (name.startsWith(u'.'))
                continue; // ".", "..", and what a file manager hides
            const QString path = prefix + name;
            if (isFolder) {
                below.push_back(path);
                continue;
            }
            FileFacts facts;
            if (const int code = listing.LookAtLast(facts); code != 0) {
                // One read before is tried as a file: the reading keeps what it gave if it
                // does not answer.
                if (code != ENOENT && earlier && earlier->stamps.contains(path))
                    found.push_back({path, false});
                else
                    journal.skipped.push_back(
                        {path, QStringLiteral("не открывается: ") + SystemErrorText(code)});
                continue;
            }
            const bool likeResults = NamedLikeResults(FileNameOf(path));
            const FileStamp& st = facts.stamp;
            if (facts.type == FileType::Folder) {
                below.push_back(path);
            } else if (facts.type == FileType::Regular && NamedLikeOutput(FileNameOf(path))) {
                // An export beside the files is never a pupil's: not held as read, so that it
                // can be written again, and looked at only to list one that holds results.
                if (st.size <= kMaxResultsFileSize)
                    found.push_back({path, false, st, true});
            } else if (facts.type == FileType::Regular) {
                if (firstVisit(st.identity, journal, seen) &&
                    (st.size <= kMaxResultsFileSize || likeResults))
                    found.push_back({path, false, st});
            } else if (likeResults) {
                journal.skipped.push_back(
                    {path, facts.type == FileType::Link
                               ? QStringLiteral("символическая ссылка, не открывается")
                               : QStringLiteral("не обычный файл")});
            }
        }
        // Depth first, in name order, so that progress moves through the folders as listed.
        std::sort(below.begin(), below.end(), std::greater<>());
        pending.insert(pending.end(), below.begin(), below.end());
    }
}

} // namespace

QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

std::vector<Candidate> GatherCandidates(const QStringList& paths, Journal& journal,
                                        const std::atomic_bool* cancel, const Journal* earlier) {
    std::vector<Candidate> found;
    Seen seen;
    for (const QString& path : paths) {
        FileFacts facts;
        if (const int code = LookAt(path, facts); code != 0) {
            if (earlier && earlier->folders.contains(path))
                journal.folders << path; // the walk says it does not answer
            else if (code == ENOENT && !NameTaken(path))
                journal.skipped.push_back({path, QStringLiteral("нет такого файла или папки")});
            else
                found.push_back({path, true}); // the reading says why it fails
        } else if (facts.type == FileType::Folder) {
            journal.folders << path;
        } else if (firstVisit(facts.stamp.identity, journal, seen)) {
            found.push_back({path, true, facts.stamp});
        }
    }
    for (const QString& folder : journal.folders)
        walk(folder, found, journal, seen, cancel, earlier);
    return found;
}

bool ReadCapped(const Candidate& c, QByteArray& bytes, QString& reason, bool& listed,
                QDateTime& modified, std::optional<FileStamp>& stamp, int& error) {
    OpenFile file;
    listed = true; // what cannot be opened or read is listed, whatever its name
    if (const int code = error = file.OpenToRead(c.path, c.named); code != 0) {
        reason = code == ELOOP && !c.named ? QStringLiteral("символическая ссылка, не открывается")
                 : code == ENOENT && !c.named
                     ? QStringLiteral("исчез, пока папка читалась")
                     : QStringLiteral("не открывается: ") + SystemErrorText(code);
        return false;
    }
    FileFacts facts;
    if (const int code = file.Look(facts); code != 0) {
        error = code;
        reason = QStringLiteral("не читается: ") + SystemErrorText(error);
    } else if (facts.type == FileType::Folder) {
        reason = QStringLiteral("папка, а не файл");
    } else if (facts.type != FileType::Regular) {
        reason = QStringLiteral("не обычный файл");
        listed = c.named || NamedLikeResults(FileNameOf(c.path));
    } else if (facts.stamp.size > kMaxResultsFileSize) {
        reason = QStringLiteral("больше 64 КБ, не читается");
        listed = c.named || NamedLikeResults(FileNameOf(c.path));
    } else {
        stamp = facts.stamp;
        modified = QDateTime::fromMSecsSinceEpoch(stamp->modifiedNs / 1000000);
        bytes.resize(kMaxResultsFileSize + 1);
        if (const int failed = file.Read(bytes); failed != 0) {
            error = failed;
            reason = QStringLiteral("не читается: ") + SystemErrorText(error);
            stamp.reset(); // read again next time
            return false;
        }
        if (bytes.size() > kMaxResultsFileSize) {
            reason = QStringLiteral("больше 64 КБ, не читается");
            return false;
        }
        return true;
    }
    return false;
}

bool NamedLikeResults(const QString& name) {
    if (name.startsWith(u'.'))
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return true;
    const QStringView suffix = QStringView(name).sliced(dot + 1);
    return suffix.compare(u"txt", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"text", Qt::CaseInsensitive) == 0;
}
