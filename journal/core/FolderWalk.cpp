#include "FolderWalk.h"

#include "Journal.h"
#include "Output.h"
#include "SystemError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity identityOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

FileStamp stampOf(const struct stat& st) {
    return {identityOf(st), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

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

bool firstVisit(const struct stat& st, Journal& journal, Seen& seen) {
    const FileIdentity id = identityOf(st);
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
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            if (heldUnder(earlier, folder))
                unanswered(folder, code, journal);
            else
                journal.skipped.push_back(
                    {folder, QStringLiteral("папка не открывается: ") + SystemErrorText(code)});
            continue;
        }
        if (struct stat st{}; ::fstat(fd, &st) == 0 &&
                              !seen.insert({quint64(st.st_dev), quint64(st.st_ino)}).second) {
            ::closedir(dir);
            continue;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        std::vector<QString> below;
        for (;;) {
            if (Cancelled(cancel))
                break;
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (const int code = errno; code != 0 && heldUnder(earlier, folder))
                    unanswered(folder, code, journal);
                else if (code != 0)
                    journal.skipped.push_back(
                        {folder,
                         QStringLiteral("папка прочитана не до конца: ") + SystemErrorText(code)});
                break;
            }
            if (entry->d_name[0] == '.')
                continue; // ".", "..", and what a file manager hides
            const QString path = prefix + QFile::decodeName(entry->d_name);
            if (entry->d_type == DT_DIR) {
                below.push_back(path);
                continue;
            }
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // One read before is tried as a file: the reading keeps what it gave if it
                // does not answer.
                if (errno != ENOENT && earlier && earlier->stamps.contains(path))
                    found.push_back({path, false});
                else
                    journal.skipped.push_back(
                        {path, QStringLiteral("не открывается: ") + SystemErrorText(errno)});
                continue;
            }
            const bool likeResults = NamedLikeResults(FileNameOf(path));
            if (S_ISDIR(st.st_mode)) {
                below.push_back(path);
            } else if (S_ISREG(st.st_mode) && NamedLikeOutput(FileNameOf(path))) {
                // An export beside the files is never a pupil's: not held as read, so that it
                // can be written again, and looked at only to list one that holds results.
                if (st.st_size <= kMaxResultsFileSize)
                    found.push_back({path, false, stampOf(st), true});
            } else if (S_ISREG(st.st_mode)) {
                if (firstVisit(st, journal, seen) &&
                    (st.st_size <= kMaxResultsFileSize || likeResults))
                    found.push_back({path, false, stampOf(st)});
            } else if (likeResults) {
                journal.skipped.push_back(
                    {path, S_ISLNK(st.st_mode)
                               ? QStringLiteral("символическая ссылка, не открывается")
                               : QStringLiteral("не обычный файл")});
            }
        }
        ::closedir(dir);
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
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(path);
        if (::stat(encoded.constData(), &st) != 0) {
            const int code = errno;
            struct stat link {};
            if (earlier && earlier->folders.contains(path))
                journal.folders << path; // the walk says it does not answer
            else if (code == ENOENT && ::lstat(encoded.constData(), &link) != 0)
                journal.skipped.push_back({path, QStringLiteral("нет такого файла или папки")});
            else
                found.push_back({path, true}); // the reading says why it fails
        } else if (S_ISDIR(st.st_mode)) {
            journal.folders << path;
        } else if (firstVisit(st, journal, seen)) {
            found.push_back({path, true, stampOf(st)});
        }
    }
    for (const QString& folder : journal.folders)
        walk(folder, found, journal, seen, cancel, earlier);
    return found;
}

bool ReadCapped(const Candidate& c, QByteArray& bytes, QString& reason, bool& listed,
                QDateTime& modified, std::optional<FileStamp>& stamp, int& error) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!c.named)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(c.path).constData(), flags);
    listed = true; // what cannot be opened or read is listed, whatever its name
    if (fd < 0) {
        const int code = error = errno;
        reason = code == ELOOP && !c.named ? QStringLiteral("символическая ссылка, не открывается")
                 : code == ENOENT && !c.named
                     ? QStringLiteral("исчез, пока папка читалась")
                     : QStringLiteral("не открывается: ") + SystemErrorText(code);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        reason = QStringLiteral("не читается: ") + SystemErrorText(error);
    } else if (S_ISDIR(st.st_mode)) {
        reason = QStringLiteral("папка, а не файл");
    } else if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("не обычный файл");
        listed = c.named || NamedLikeResults(FileNameOf(c.path));
    } else if (st.st_size > kMaxResultsFileSize) {
        reason = QStringLiteral("больше 64 КБ, не читается");
        listed = c.named || NamedLikeResults(FileNameOf(c.path));
    } else {
        stamp = stampOf(st);
        modified = QDateTime::fromMSecsSinceEpoch(stamp->modifiedNs / 1000000);
        bytes.resize(kMaxResultsFileSize + 1);
        qsizetype got = 0;
        ok = true;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                reason = QStringLiteral("не читается: ") + SystemErrorText(error);
                stamp.reset(); // read again next time
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (ok && got > kMaxResultsFileSize) {
            reason = QStringLiteral("больше 64 КБ, не читается");
            ok = false;
        }
    }
    ::close(fd);
    return ok;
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
