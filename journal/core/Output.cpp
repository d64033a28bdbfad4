// Outputs that cannot destroy what the journal reads, nor a device.
#include "Output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statOf(const QString& path, struct stat& st) {
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The descriptor the path stands for when it is one the program already has open.
int standardStream(const QString& path) {
    if (path == u"-")
        return STDOUT_FILENO;
    struct stat target {};
    if (!statOf(path, target))
        return -1;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && sameFile(open, target))
            return fd;
    }
    return -1;
}

QString writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return SystemErrorText(n < 0 ? errno : EIO);
        done += n;
    }
    return {};
}

FileIdentity identityOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Whether the regular file found as st reads as a pupil's results; why it could not be read,
// in unreadable. A results file is a few hundred bytes: anything over the reader's cap is not.
bool readsAsResults(const QString& path, const struct stat& found, QString& unreadable) {
    if (found.st_size > kMaxResultsFileSize)
        return false;
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        unreadable = SystemErrorText(errno);
        return false;
    }
    QByteArray bytes(kMaxResultsFileSize + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unreadable = SystemErrorText(errno);
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return unreadable.isEmpty() && got <= kMaxResultsFileSize && ParseResults(bytes).ok();
}

// The file a write to the path makes when none is there: a link that leads nowhere yet makes
// its target, as the save follows links.
QFileInfo madeAt(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info;
}

// A file yet to be made: a later run over the same folder would take it for a pupil's.
QString newFileConflict(const QString& path, const Journal& journal) {
    const QFileInfo info = madeAt(path);
    if (!NamedLikeResults(info.fileName()))
        return {};
    const QString parent = info.absoluteDir().canonicalPath();
    if (parent.isEmpty())
        return {};
    for (const QString& folder : journal.folders) {
        QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        if (!root.endsWith(u'/'))
            root += u'/';
        if ((parent + u'/').startsWith(root))
            return QStringLiteral("%1 лежит в читаемой папке %2 и был бы прочитан как файл "
                                  "результатов: выберите другое имя или папку")
                .arg(path, folder);
    }
    return {};
}

// Where a file yet to be made would be: its folder as the system resolves it, and its name.
QString placeOf(const QString& path) {
    const QFileInfo info = madeAt(path);
    const QString parent = info.absoluteDir().canonicalPath();
    return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
}

// Opens a device or pipe to be written into. A pipe that no one reads from would hold a plain
// open for ever: opened without waiting, it fails at once with ENXIO, after a second given to a
// reader started beside the program ("suvelar-journal --csv pipe ... & gzip < pipe").
int openInPlace(const QString& path, bool pipe) {
    const QByteArray name = QFile::encodeName(path);
    for (int tries = 1;; ++tries) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO || !pipe || tries == 20)
            return fd;
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

QString OutputSuffix(OutputKind kind) {
    switch (kind) {
    case OutputKind::Table:
        return QStringLiteral("csv");
    case OutputKind::Chart:
        return QStringLiteral("png");
    case OutputKind::Workbook:
        return QStringLiteral("xlsx");
    case OutputKind::Report:
        return QStringLiteral("pdf");
    }
    return {};
}

bool NamedLikeOutput(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString suffix = fileName.sliced(dot + 1);
    for (OutputKind kind :
         {OutputKind::Table, OutputKind::Chart, OutputKind::Workbook, OutputKind::Report})
        if (suffix.compare(OutputSuffix(kind), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString OutputConflict(const QString& path, OutputKind kind, const Journal& journal,
                       const QString& roster) {
    if (standardStream(path) >= 0)
        return {};
    struct stat st {};
    if (!statOf(path, st))
        return newFileConflict(path, journal);
    const FileIdentity id = identityOf(st);
    if (std::ranges::find(journal.examined, id) != journal.examined.end())
        return QStringLiteral("%1 — файл, который читает журнал: запись уничтожила бы его")
            .arg(path);
    struct stat list {};
    if (!roster.isEmpty() && statOf(roster, list) && sameFile(list, st))
        return QStringLiteral("%1 — список класса, который читает журнал: запись уничтожила бы "
                              "его")
            .arg(path);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1 — папка, а не файл").arg(path);
    if (S_ISBLK(st.st_mode))
        return QStringLiteral("%1 — это диск: запись уничтожила бы то, что на нём").arg(path);
    if (!S_ISREG(st.st_mode))
        return {}; // a device or pipe has no content to keep
    // A regular file is replaced only when it is an earlier output of the same kind: by the
    // name given, and by the name a link leads to, which is the file replaced.
    QStringList names = {QFileInfo(path).fileName()};
    if (const QString target = QFileInfo(path).canonicalFilePath(); !target.isEmpty())
        names << QFileInfo(target).fileName();
    QString unreadable;
    if (readsAsResults(path, st, unreadable))
        return QStringLiteral("%1 — файл результатов ученика: запись уничтожила бы его").arg(path);
    const QString suffix = OutputSuffix(kind);
    for (const QString& name : std::as_const(names)) {
        if (NamedLikeResults(name))
            return QStringLiteral("%1 — имя как у файла результатов (.txt или без расширения): "
                                  "запись уничтожила бы его")
                .arg(path);
        if (!name.endsWith(u'.' + suffix, Qt::CaseInsensitive))
            return QStringLiteral("%1 — не файл .%2: заменить можно только файл .%2")
                .arg(path, suffix);
    }
    if (!unreadable.isEmpty())
        return QStringLiteral("%1 не читается (%2): не проверить, что это не файл результатов")
            .arg(path, unreadable);
    return {};
}

bool SameOutputFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    const bool existsA = statOf(a, sa);
    const bool existsB = statOf(b, sb);
    if (existsA || existsB)
        return existsA && existsB && sameFile(sa, sb);
    return placeOf(a) == placeOf(b);
}

bool IsStandardOutput(const QString& path) {
    return standardStream(path) == STDOUT_FILENO;
}

QString SaveWhole(const QString& path, const QByteArray& bytes, FileSystem& fs) {
    if (const int fd = standardStream(path); fd >= 0)
        return writeAll(fd, bytes);
    struct stat st {};
    if (statOf(path, st) && !S_ISREG(st.st_mode)) {
        if (S_ISBLK(st.st_mode))
            return QStringLiteral("это диск: запись уничтожила бы то, что на нём");
        if (S_ISDIR(st.st_mode))
            return SystemErrorText(EISDIR);
        // A device or pipe has no content to keep: written into where it stands.
        const int fd = openInPlace(path, S_ISFIFO(st.st_mode));
        if (fd < 0) {
            const int code = errno;
            if (code == ENXIO && S_ISFIFO(st.st_mode))
                return QStringLiteral("никто не читает из канала %1").arg(path);
            return SystemErrorText(code);
        }
        // Written as a file is: waiting for a reader that is slower than the writing.
        if (const int flags = ::fcntl(fd, F_GETFL);
            flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            const int code = errno;
            ::close(fd);
            return SystemErrorText(code);
        }
        const QString error = writeAll(fd, bytes);
        ::close(fd);
        return error;
    }
    // A regular file is replaced only once the new one is whole and on disk, by the writer the
    // quiz saves with: a file with several names, or in a folder that takes no new file, is
    // written where it stands. The reason is the failed call's own error code.
    TTextFile file(fs);
    file.Rewrite(path);
    file.Write(std::string_view(bytes.constData(), size_t(bytes.size())));
    file.Close();
    const int code = file.IOResult();
    if (code == 0)
        return {};
    if (const std::string& copy = file.KeptCopy(); !copy.empty()) {
        // The earlier file went, or may have gone, in a swap a file server failed: the new
        // one is whole under a hidden name beside it.
        const QString name = QFile::decodeName(copy.substr(copy.rfind('/') + 1).c_str());
        return QStringLiteral("%1; %2, новый остался в файле %3 рядом с ним: сохраните ещё раз")
            .arg(SystemErrorText(code),
                 file.FileGone() ? QStringLiteral("прежнего файла больше нет")
                                 : QStringLiteral("прежний файл мог пропасть"),
                 name);
    }
    return SystemErrorText(code);
}
