// Outputs that cannot destroy what the journal reads, nor a device.
#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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

} // namespace

QString OutputConflict(const QString& path, const Journal& journal) {
    if (path == u"-")
        return {};
    struct stat st {};
    if (statOf(path, st)) {
        const FileIdentity id{quint64(st.st_dev), quint64(st.st_ino)};
        if (std::ranges::find(journal.examined, id) != journal.examined.end())
            return QStringLiteral("%1 — файл, который читает журнал: запись уничтожила бы его")
                .arg(path);
        return {};
    }
    // A file yet to be made: a later run over the same folder would take it for a pupil's.
    const QFileInfo info(path);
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

bool IsStandardOutput(const QString& path) {
    return standardStream(path) == STDOUT_FILENO;
}

QString SaveWhole(const QString& path, const QByteArray& bytes) {
    if (const int fd = standardStream(path); fd >= 0)
        return writeAll(fd, bytes);
    struct stat st {};
    if (statOf(path, st) && !S_ISREG(st.st_mode)) {
        if (S_ISBLK(st.st_mode))
            return QStringLiteral("это диск: запись уничтожила бы то, что на нём");
        if (S_ISDIR(st.st_mode))
            return SystemErrorText(EISDIR);
        // A device or pipe has no content to keep: written into where it stands.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return SystemErrorText(errno);
        const QString error = writeAll(fd, bytes);
        ::close(fd);
        return error;
    }
    // A regular file is replaced only once the new one is whole; a file in a folder that takes
    // no new file is written where it stands.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    errno = 0;
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    const int code = errno;
    return code != 0 ? SystemErrorText(code) : file.errorString();
}
