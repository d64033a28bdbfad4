/*
 * Wraps the POSIX calls for looking at, reading, writing and listing files, and reports failures
 * as errno values. Whatever stat, lstat-style or descriptor call supplies the data, factsOf turns
 * it into the same FileFacts, so identities from different routes can be compared. OpenFile and
 * FolderListing own their descriptors and release them when destroyed. Each must be opened
 * successfully before its other calls are used.
 */
#include "FileCalls.h"

#include <QFile>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileFacts factsOf(const struct stat& st) {
    FileFacts facts;
    facts.type = S_ISREG(st.st_mode)    ? FileType::Regular
                 : S_ISDIR(st.st_mode)  ? FileType::Folder
                 : S_ISLNK(st.st_mode)  ? FileType::Link
                 : S_ISBLK(st.st_mode)  ? FileType::Disk
                 : S_ISFIFO(st.st_mode) ? FileType::Pipe
                                        : FileType::Device;
    // Device and inode together identify the file, whatever path led to it. The time is whole
    // nanoseconds: 2 s and 5 ns become 2000000005.
    facts.stamp = {{quint64(st.st_dev), quint64(st.st_ino)},
                   qint64(st.st_size),
                   qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return facts;
}

int descriptorOf(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

int writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so each turn goes on from done.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error is reported as EIO; otherwise the loop could
        // spin for ever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

} // namespace

int LookAt(const QString& path, FileFacts& facts) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno;
    facts = factsOf(st);
    return 0;
}

bool NameTaken(const QString& path) {
    struct stat st {};
    // A link whose target is gone still counts as taken, which stat would miss.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

OpenFile::~OpenFile() {
    if (handle_ >= 0)
        ::close(int(handle_));
}

int OpenFile::OpenToRead(const QString& path, bool followLink) {
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the program's controlling one.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return errno;
    handle_ = fd;
    return 0;
}

// A pipe that no one reads from would hold a plain open for ever: opened without waiting, it
// fails at once with ENXIO, and is tried for a second ("suvelar-journal --csv pipe ... & gzip <
// pipe"). Once open it is written as a file is, waiting for a reader.
int OpenFile::OpenInPlace(const QString& path, bool pipe) {
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    for (int tries = 1;; ++tries) {
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // Only a pipe without a reader is worth another try. Twenty tries have 19 pauses of 50 ms
        // between them, 950 ms in all.
        if (fd >= 0 || errno != ENXIO || !pipe || tries == 20)
            break;
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
    if (fd < 0)
        return errno;
    handle_ = fd;
    // Without clearing O_NONBLOCK, a full pipe would fail the write with EAGAIN instead of
    // waiting. The descriptor is already in handle_, so the destructor closes it if this fails.
    if (const int flags = ::fcntl(fd, F_GETFL);
        flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return errno;
    return 0;
}

int OpenFile::Look(FileFacts& facts) const {
    struct stat st {};
    if (::fstat(int(handle_), &st) != 0)
        return errno;
    facts = factsOf(st);
    return 0;
}

int OpenFile::Read(QByteArray& bytes) {
    qsizetype got = 0;
    int error = 0;
    // The caller sets the limit by sizing bytes beforehand; a file longer than that is read only
    // up to it.
    while (got < bytes.size()) {
        const ssize_t n = ::read(int(handle_), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return error;
}

int OpenFile::WriteAll(const QByteArray& bytes) {
    return writeAll(int(handle_), bytes);
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    struct stat st {};
    if (::fstat(descriptorOf(stream), &st) != 0)
        return std::nullopt;
    return factsOf(st).stamp.identity;
}

int WriteTo(StandardStream stream, const QByteArray& bytes) {
    return writeAll(descriptorOf(stream), bytes);
}

struct FolderListing::State {
    DIR* dir = nullptr;
    // Belongs to dir once fdopendir succeeds: closedir closes it too, so it must not be closed
    // separately.
    int fd = -1;
    std::string last; // the name last listed, as the system spells it
};

FolderListing::FolderListing() : state_(std::make_unique<State>()) {}

FolderListing::~FolderListing() {
    if (state_->dir)
        ::closedir(state_->dir);
}

int FolderListing::Open(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    state_->dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!state_->dir) {
        // Saved first, because close may change errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        return code;
    }
    state_->fd = fd;
    return 0;
}

std::optional<FileIdentity> FolderListing::Identity() const {
    struct stat st {};
    if (::fstat(state_->fd, &st) != 0)
        return std::nullopt;
    return factsOf(st).stamp.identity;
}

bool FolderListing::Next(QString& name, bool& folder, int& error) {
    // readdir returns null both at the end and on failure; only errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (!entry) {
        error = errno;
        return false;
    }
    // Kept as raw bytes, since a name that does not decode cleanly might not encode back to the
    // same one.
    state_->last = entry->d_name;
    name = QFile::decodeName(entry->d_name);
    // Some file systems give no type here, so false does not rule out a folder; LookAtLast settles
    // it.
    folder = entry->d_type == DT_DIR;
    return true;
}

int FolderListing::LookAtLast(FileFacts& facts) {
    struct stat st {};
    // Looked up relative to the open folder, so it still works if the folder's path is renamed
    // meanwhile.
    if (::fstatat(state_->fd, state_->last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    facts = factsOf(st);
    return 0;
}

int ErrorFromWriter(int code) {
    return code;
}

QString KeptCopyName(const std::string& copy) {
    // Without a '/', rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
    return QFile::decodeName(copy.substr(copy.rfind('/') + 1).c_str());
}
