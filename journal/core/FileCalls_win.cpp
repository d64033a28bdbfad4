#include "FileCalls.h"

#include "SystemError.h"

#include <QDir>
#include <cerrno>
#include <windows.h>

// Paths go to the wide-character calls, never through the ANSI code page. A file is opened so
// that others may go on reading, writing, renaming or deleting it while it is looked at.
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

int lastError() {
    const int code = ErrorFromWindows(::GetLastError());
    return code == 0 ? EIO : code;
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Opens the name itself or, with a link followed, what it leads to; a folder opens too.
HANDLE openAt(const std::wstring& path, DWORD access, bool followLink) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

// A symbolic link or a junction: a reparse point that names another file. Others (a file
// kept in the cloud, a deduplicated one) are the file itself.
bool namesAnother(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           IsReparseTagNameSurrogate(tag.ReparseTag);
}

int factsOf(HANDLE file, FileFacts& facts) {
    switch (::GetFileType(file)) {
    case FILE_TYPE_PIPE:
        facts.type = FileType::Pipe;
        return 0;
    case FILE_TYPE_DISK:
        break;
    default:
        facts.type = FileType::Device;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return lastError();
    facts.type = namesAnother(file)                                 ? FileType::Link
                 : info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileType::Folder
                                                                    : FileType::Regular;
    // The time in 100 ns steps since 1601, as nanoseconds since 1970.
    const qint64 written = qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    facts.stamp = {
        {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
        (written - 116444736000000000) * 100};
    return 0;
}

int lookAt(const std::wstring& path, bool followLink, FileFacts& facts) {
    const HANDLE file = openAt(path, FILE_READ_ATTRIBUTES, followLink);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    // A disk or volume named in the device space (\\.\PhysicalDrive0, \\.\C:): no file to
    // look into.
    int code = 0;
    if (path.starts_with(LR"(\\.\)") && ::GetFileType(file) == FILE_TYPE_DISK)
        facts.type = FileType::Disk;
    else
        code = factsOf(file, facts);
    ::CloseHandle(file);
    return code;
}

int writeAll(HANDLE file, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes.constData() + done, DWORD(bytes.size() - done), &written,
                         nullptr))
            return lastError();
        if (written == 0)
            return EIO;
        done += written;
    }
    return 0;
}

HANDLE standardHandle(StandardStream stream) {
    return ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

} // namespace

int LookAt(const QString& path, FileFacts& facts) {
    return lookAt(wide(path), true, facts);
}

bool NameTaken(const QString& path) {
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

OpenFile::~OpenFile() {
    if (handleOf(handle_) != INVALID_HANDLE_VALUE)
        ::CloseHandle(handleOf(handle_));
}

int OpenFile::OpenToRead(const QString& path, bool followLink) {
    const HANDLE file = openAt(wide(path), GENERIC_READ, followLink);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return !followLink && namesAnother(file) ? ELOOP : 0;
}

// A named pipe with no reader fails at once, with its own code.
int OpenFile::OpenInPlace(const QString& path, bool) {
    const HANDLE file =
        ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastError();
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return 0;
}

int OpenFile::Look(FileFacts& facts) const {
    return factsOf(handleOf(handle_), facts);
}

int OpenFile::Read(QByteArray& bytes) {
    qsizetype got = 0;
    int error = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(handleOf(handle_), bytes.data() + got, DWORD(bytes.size() - got), &n,
                        nullptr)) {
            if (::GetLastError() != ERROR_BROKEN_PIPE) // a pipe's end
                error = lastError();
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return error;
}

int OpenFile::WriteAll(const QByteArray& bytes) {
    return writeAll(handleOf(handle_), bytes);
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    const HANDLE file = standardHandle(stream);
    FileFacts facts;
    if (file == nullptr || file == INVALID_HANDLE_VALUE || ::GetFileType(file) != FILE_TYPE_DISK ||
        factsOf(file, facts) != 0)
        return std::nullopt;
    return facts.stamp.identity;
}

int WriteTo(StandardStream stream, const QByteArray& bytes) {
    const HANDLE file = standardHandle(stream);
    if (file == nullptr || file == INVALID_HANDLE_VALUE)
        return EBADF;
    return writeAll(file, bytes);
}

struct FolderListing::State {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool pending = false; // found holds a name not yet given
    std::wstring prefix;
    std::optional<FileIdentity> identity;
};

FolderListing::FolderListing() : state_(std::make_unique<State>()) {}

FolderListing::~FolderListing() {
    if (state_->find != INVALID_HANDLE_VALUE)
        ::FindClose(state_->find);
}

int FolderListing::Open(const QString& folder) {
    std::wstring path = wide(folder);
    FileFacts facts;
    if (const int code = lookAt(path, true, facts); code != 0)
        return code;
    if (facts.type != FileType::Folder)
        return ENOTDIR;
    state_->identity = facts.stamp.identity;
    if (!path.ends_with(L'\\'))
        path += L'\\';
    state_->prefix = path;
    state_->find = ::FindFirstFileExW((path + L'*').c_str(), FindExInfoBasic, &state_->found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (state_->find == INVALID_HANDLE_VALUE)
        // A drive's root lists no "." and "..": empty, it finds nothing.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : lastError();
    state_->pending = true;
    return 0;
}

std::optional<FileIdentity> FolderListing::Identity() const {
    return state_->identity;
}

bool FolderListing::Next(QString& name, bool& folder, int& error) {
    error = 0;
    if (state_->find == INVALID_HANDLE_VALUE)
        return false;
    if (!std::exchange(state_->pending, false) && !::FindNextFileW(state_->find, &state_->found)) {
        if (::GetLastError() != ERROR_NO_MORE_FILES)
            error = lastError();
        return false;
    }
    name = QString::fromWCharArray(state_->found.cFileName);
    const DWORD attributes = state_->found.dwFileAttributes;
    folder =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return true;
}

// The listing gives a reparse point's tag: one that names another file, or none at all (Wine
// lists a POSIX link to a folder so), is a link, left unopened.
int FolderListing::LookAtLast(FileFacts& facts) {
    const WIN32_FIND_DATAW& found = state_->found;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0))) {
        facts.type = FileType::Link;
        return 0;
    }
    return lookAt(state_->prefix + found.cFileName, false, facts);
}

int ErrorFromWriter(int code) {
    return ErrorFromWindows(static_cast<unsigned long>(code));
}

QString KeptCopyName(const std::string& copy) {
    return QString::fromStdString(copy.substr(copy.rfind('/') + 1));
}
