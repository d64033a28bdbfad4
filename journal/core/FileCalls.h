#pragma once
// The system calls the engine reads folders and files and writes its outputs through, one thin
// layer per system: FileCalls.cpp (POSIX) and FileCalls_win.cpp (Win32, wide-character paths),
// so that what is read, listed, skipped or refused is decided in one place for both. Every
// failure is an errno value, for SystemErrorText (Windows' codes become one in
// ErrorFromWindows).
#include "FolderWalk.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What a name stands for, as the journal's rules tell files apart.
enum class FileType {
    Regular,
    Folder,
    Link, // a symbolic link (on Windows any name-surrogate reparse point: a junction too)
    Disk, // a block device, or a disk or volume opened as a whole
    Pipe,
    Device, // a character device, a socket: nothing to keep
};

struct FileFacts {
    FileType type = FileType::Regular;
    FileStamp stamp;
};

// What the path leads to, a link followed (stat). 0, or the errno value.
int LookAt(const QString& path, FileFacts& facts);

// Whether anything stands under the name itself, a link not followed (lstat).
bool NameTaken(const QString& path);

// A file the engine has open; closed when it goes.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Opens to read without ever blocking on a pipe or device; a link is followed only when
    // asked to (otherwise ELOOP, as O_NOFOLLOW gives).
    int OpenToRead(const QString& path, bool followLink);
    // Opens a device or pipe to be written into where it stands. A pipe that no one reads from
    // fails with ENXIO, after a second given to a reader started beside the program.
    int OpenInPlace(const QString& path, bool pipe);
    // What the open file is (fstat).
    int Look(FileFacts& facts) const;
    // Reads until the end or until bytes is full; bytes is cut to what was read, also on error.
    int Read(QByteArray& bytes);
    // Writes all the bytes, waiting for a reader slower than the writing.
    int WriteAll(const QByteArray& bytes);

private:
    std::intptr_t handle_ = -1; // a descriptor, or a HANDLE
};

// The program's own standard output and error.
enum class StandardStream { Output, Error };

// The stream's file, when it is one that has an identity.
std::optional<FileIdentity> IdentityOf(StandardStream stream);
// Writes all the bytes to the stream.
int WriteTo(StandardStream stream, const QByteArray& bytes);

// A folder listed one name at a time.
class FolderListing {
public:
    FolderListing();
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    int Open(const QString& folder);
    // The folder's identity, when the system gives it.
    std::optional<FileIdentity> Identity() const;
    // The next name and whether the listing already says it is a folder (not a link to one);
    // false at the end, error then 0 or why the listing stopped short.
    bool Next(QString& name, bool& folder, int& error);
    // What the name just listed is, a link not followed.
    int LookAtLast(FileFacts& facts);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The writer's error code (TTextFile::IOResult) as an errno value.
int ErrorFromWriter(int code);
// The name of a copy the writer kept (TTextFile::KeptCopy), after its last '/'.
QString KeptCopyName(const std::string& copy);
