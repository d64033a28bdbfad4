#pragma once
#ifdef _WIN32
#include "TextFile_win.h"
#else
// File output in the manner of the handlers: each operation records the system's error
// code, and the handler checks it after every step.
//
// A regular file is not rewritten where it stands: the bytes go to a temporary file in the
// same folder, which replaces the file only once it is complete and on disk. A save that
// fails therefore leaves the earlier file (or no file) behind, never a half-written one. Only
// what cannot be replaced is written in place: devices and pipes, a file with several names
// (each keeps the new content), a file in a folder that takes no new file.
#include <QString>
#include <chrono>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// The system calls a save goes through, every one of them, so that a test can make any one
// fail. Each returns what the system call does and leaves its error in errno.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual int Lstat(const char* path, struct stat* found);
    virtual int Stat(const char* path, struct stat* found);
    // The path with every link resolved, as realpath() gives it; -1 when it cannot be.
    virtual int Realpath(const char* path, std::string& resolved);
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fchown(int fd, uid_t owner, gid_t group);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    // Waits before a call is tried again (a test need not wait).
    virtual void Pause(std::chrono::milliseconds time);
};

FileSystem& SystemFileSystem();

class TTextFile {
public:
    explicit TTextFile(FileSystem& fs = SystemFileSystem()) : fs_(fs) {}
    // A file that was not closed successfully is abandoned: its temporary copy is removed.
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Creates the file, or empties an existing one (its content is replaced at Close).
    void Rewrite(const QString& path);
    // Writes the bytes as they are.
    void Write(std::string_view bytes);
    // Writes the bytes and a CR LF.
    void WriteLine(std::string_view bytes);
    // Gets everything to the file and closes it.
    void Close();

    // The first error of the operations since the last call (0: none), and clears it. After
    // an error the file takes no more operations.
    int IOResult();

    // Temporary copies that could not be removed when their save failed (a file server that
    // went away in the middle of a save). Each later Rewrite tries again to remove them.
    static std::vector<std::string> Leftovers();

    // After a failed Close: the temporary copy that holds the whole text when the file it was
    // to replace is gone and could not be written (a file server that replaces in two steps,
    // deleting the file first, and failed between them); empty otherwise. It is kept, not
    // removed, until a later save puts the file in place.
    const std::string& KeptCopy() const { return kept_; }
    // With a kept copy: whether the file is known to be gone (else the server could not say).
    bool FileGone() const { return fileGone_; }

private:
    void fail(int code);
    void openInPlace();
    void abandon();
    void removeLeftovers();
    int putInPlace();
    int writeInPlace();
    void keepCopy(bool fileGone);
    void removeCopy(const std::string& copy);

    FileSystem& fs_;
    int fd_ = -1;
    std::string target_;    // the path the text is for
    std::string temporary_; // the copy being written, renamed over target_ at Close
    std::string written_;   // everything written, to complete a replacement that failed
    std::string kept_;
    bool replacing_ = false; // an earlier file stood under the name
    bool fileGone_ = false;
    int error_ = 0;
    bool failed_ = false;
};

#endif

// The message for a system error code: "Invalid filename", "File access denied",
// "Too many open files", or "I/O error N" (on Windows also "File not found").
std::string InOutErrorMessage(int code);

// Raises EInOutError for a non-zero code.
void InOutCheck(int code);
