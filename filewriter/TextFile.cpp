#include "TextFile.h"

#include "Errors.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

int FileSystem::Lstat(const char* path, struct stat* found) {
    return ::lstat(path, found);
}
int FileSystem::Stat(const char* path, struct stat* found) {
    return ::stat(path, found);
}
int FileSystem::Realpath(const char* path, std::string& resolved) {
    char* full = ::realpath(path, nullptr);
    if (!full)
        return -1;
    resolved = full;
    std::free(full);
    return 0;
}
int FileSystem::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileSystem::Write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
int FileSystem::Fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int FileSystem::Fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int FileSystem::Fsync(int fd) {
    return ::fsync(fd);
}
int FileSystem::Close(int fd) {
    return ::close(fd);
}
int FileSystem::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileSystem::Unlink(const char* path) {
    return ::unlink(path);
}
void FileSystem::Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

FileSystem& SystemFileSystem() {
    static FileSystem system;
    return system;
}

namespace {

// New files get the usual 0666 less the umask, as any program's do.
constexpr mode_t kNewFileMode = 0666;

// How long a replacement that a file server refuses is tried again: another program that has
// the new file open (a save dialog looking into the folder) lets go within moments.
constexpr std::chrono::milliseconds kRetryTime{3000};
constexpr std::chrono::milliseconds kFirstPause{50};
constexpr std::chrono::milliseconds kLongestPause{500};

// Failures that may pass: a file busy elsewhere, a name taken or freed by another computer's
// save in the same moment, a server that answers again.
bool mayPass(int code) {
    return code == EBUSY || code == ETXTBSY || code == EAGAIN || code == EEXIST || code == ENOENT ||
           code == EIO || code == EINTR;
}

// Copies kept because they held the only whole text for their file, by the file: removed once
// a save to that file has gone through.
std::vector<std::pair<std::string, std::string>>& keptCopies() {
    static std::vector<std::pair<std::string, std::string>> copies;
    return copies;
}

std::vector<std::string>& leftovers() {
    static std::vector<std::string> names;
    return names;
}

std::string folderPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

TTextFile::~TTextFile() {
    abandon();
}

std::vector<std::string> TTextFile::Leftovers() {
    return leftovers();
}

void TTextFile::removeLeftovers() {
    std::erase_if(leftovers(), [this](const std::string& name) {
        return fs_.Unlink(name.c_str()) == 0 || errno == ENOENT;
    });
}

void TTextFile::Rewrite(const QString& path) {
    abandon();
    removeLeftovers();
    error_ = 0;
    failed_ = false;
    written_.clear();
    kept_.clear();
    fileGone_ = false;
    replacing_ = false;
    target_ = QFile::encodeName(path).toStdString();

    struct stat found {};
    const bool existing = fs_.Lstat(target_.c_str(), &found) == 0;
    if (!existing && errno != ENOENT)
        return fail(errno);
    if (existing) {
        if (S_ISLNK(found.st_mode)) {
            // Replace the file the link leads to, not the link. A dangling or looping link
            // is left to open(), which creates its file or reports the error.
            std::string resolved;
            if (fs_.Realpath(target_.c_str(), resolved) != 0 ||
                fs_.Stat(resolved.c_str(), &found) != 0)
                return openInPlace();
            target_ = resolved;
        }
        // Devices, pipes and the like have no content to keep, and a file with several
        // names would lose the others on a rename: these are written where they stand.
        if (!S_ISREG(found.st_mode) || found.st_nlink > 1)
            return openInPlace();
        // Rewriting a file needs the right to write it, not just to write its folder.
        const int probe = fs_.Open(target_.c_str(), O_WRONLY | O_CLOEXEC, 0);
        if (probe < 0)
            return fail(errno);
        // Nothing was written through it: an error closing it says nothing of the file.
        (void)fs_.Close(probe);
    }

    replacing_ = existing;
    int code = EEXIST;
    for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".suvelar-%08x.tmp",
                      QRandomGenerator::global()->generate());
        temporary_ = folderPrefix(target_) + name;
        fd_ = fs_.Open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        code = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) {
        temporary_.clear();
        // The folder takes no new file, but the file itself may be written. (A full or
        // failing disk is reported instead: writing in place could lose the file.)
        if (existing && (code == EACCES || code == EPERM))
            return openInPlace();
        return fail(code);
    }
    if (existing) {
        // The new content keeps the file's permissions (a private file must not come out
        // readable by all, so a failure stops the save) and, where we may, its owner.
        if (fs_.Fchmod(fd_, found.st_mode & 07777) != 0)
            return fail(errno);
        if ((found.st_uid != ::geteuid() || found.st_gid != ::getegid()) &&
            fs_.Fchown(fd_, found.st_uid, found.st_gid) != 0) {
            // Not ours to give away: the file becomes ours, as with any program's save.
        }
    }
}

void TTextFile::openInPlace() {
    fd_ = fs_.Open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0)
        fail(errno);
}

void TTextFile::WriteLine(std::string_view bytes) {
    std::string line;
    line.reserve(bytes.size() + 2);
    line.append(bytes).append("\r\n");
    Write(line);
}

void TTextFile::Write(std::string_view bytes) {
    if (failed_)
        return;
    if (fd_ < 0)
        return fail(EBADF);
    written_ += bytes;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = fs_.Write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(EIO);
        done += size_t(n);
    }
}

void TTextFile::Close() {
    if (failed_)
        return;
    if (fd_ < 0)
        return fail(EBADF);
    // The copy must be on disk before it takes the file's place.
    if (!temporary_.empty() && fs_.Fsync(fd_) != 0)
        return fail(errno);
    const int fd = fd_;
    fd_ = -1; // released by close() even when it reports an error
    if (fs_.Close(fd) != 0)
        return fail(errno);
    if (!temporary_.empty()) {
        if (const int code = putInPlace(); code != 0)
            return fail(code);
        temporary_.clear();
    }
    std::erase_if(keptCopies(), [this](const auto& copy) {
        if (copy.first != target_)
            return false;
        removeCopy(copy.second);
        return true;
    });
}

// A file server may refuse the swap for a moment, or make it in two steps (the file deleted,
// then the copy renamed) and fail between them. The swap is tried again for a while; a file
// that has gone meanwhile is written where it stood from what is still in memory, so that the
// name always holds a whole file: the earlier one, or the new one.
int TTextFile::putInPlace() {
    int code = 0;
    std::chrono::milliseconds waited{0}, pause = kFirstPause;
    while (true) {
        if (fs_.Rename(temporary_.c_str(), target_.c_str()) == 0)
            return 0;
        code = errno;
        if (!mayPass(code) || waited >= kRetryTime)
            break;
        fs_.Pause(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestPause);
    }
    // A new file that could not be put in place is reported as it is; an earlier file (or
    // another computer's new one) that still stands is whole.
    struct stat found {};
    if (!replacing_ || fs_.Lstat(target_.c_str(), &found) == 0)
        return code;
    if (errno != ENOENT) {
        // The server cannot say whether the earlier file went in the swap: the copy stays.
        keepCopy(false);
        return code;
    }
    if (writeInPlace() == 0) {
        // The copy has done its work; where it cannot go yet, the next save removes it.
        removeCopy(temporary_);
        temporary_.clear();
        return 0;
    }
    // Another computer's save may have put a whole file there meanwhile; else the copy is all
    // there is of the new text.
    if (fs_.Lstat(target_.c_str(), &found) == 0) {
        removeCopy(temporary_);
        temporary_.clear();
        return code;
    }
    keepCopy(true);
    return code;
}

// A copy that another program holds open (a file server refuses to delete it meanwhile) is
// tried again for a while; one that cannot go now is noted, and the next save removes it.
void TTextFile::removeCopy(const std::string& copy) {
    std::chrono::milliseconds waited{0}, pause = kFirstPause;
    while (fs_.Unlink(copy.c_str()) != 0 && errno != ENOENT) {
        if ((errno != EBUSY && errno != ETXTBSY && errno != EAGAIN) || waited >= kRetryTime) {
            leftovers().push_back(copy);
            return;
        }
        fs_.Pause(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestPause);
    }
}

void TTextFile::keepCopy(bool fileGone) {
    kept_ = std::exchange(temporary_, {});
    fileGone_ = fileGone;
    keptCopies().emplace_back(target_, kept_);
}

int TTextFile::writeInPlace() {
    // O_EXCL: a file another computer put there meanwhile is whole, and stays.
    const int fd = fs_.Open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return errno;
    size_t done = 0;
    int code = 0;
    while (done < written_.size() && code == 0) {
        const ssize_t n = fs_.Write(fd, written_.data() + done, written_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            code = n < 0 ? errno : EIO;
        else
            done += size_t(n);
    }
    if (code == 0 && fs_.Fsync(fd) != 0)
        code = errno;
    if (fs_.Close(fd) != 0 && code == 0)
        code = errno;
    // Half a file under the pupil's name is worse than none while the copy holds it all.
    if (code != 0)
        (void)fs_.Unlink(target_.c_str());
    return code;
}

int TTextFile::IOResult() {
    const int code = error_;
    error_ = 0;
    return code;
}

void TTextFile::fail(int code) {
    if (!failed_) {
        failed_ = true;
        error_ = code;
    }
    abandon();
}

void TTextFile::abandon() {
    if (fd_ >= 0)
        fs_.Close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        removeCopy(temporary_);
    temporary_.clear();
}

std::string InOutErrorMessage(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return "Invalid filename";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return "File access denied";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    default:
        return "I/O error " + std::to_string(code);
    }
}

void InOutCheck(int code) {
    if (code != 0)
        throw EInOutError(InOutErrorMessage(code), code);
}
