#include "TextFile.h"

#include "Errors.h"

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <cwchar>
#include <thread>
#include <windows.h>

unsigned long FileSystem::GetAttributes(const wchar_t* path) {
    return ::GetFileAttributesW(path);
}
void* FileSystem::Create(const wchar_t* path, unsigned long access, unsigned long share,
                         unsigned long disposition) {
    return ::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
bool FileSystem::Write(void* file, const void* data, unsigned long size, unsigned long* written) {
    return ::WriteFile(file, data, size, written, nullptr);
}
bool FileSystem::Flush(void* file) {
    return ::FlushFileBuffers(file);
}
bool FileSystem::Close(void* file) {
    return ::CloseHandle(file);
}
bool FileSystem::Replace(const wchar_t* replaced, const wchar_t* replacement) {
    return ::ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr);
}
bool FileSystem::Move(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    return ::MoveFileExW(from, to, flags);
}
bool FileSystem::Delete(const wchar_t* path) {
    return ::DeleteFileW(path);
}
void FileSystem::Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

FileSystem& SystemFileSystem() {
    static FileSystem system;
    return system;
}

namespace {

constexpr std::chrono::milliseconds kRetryTime{3000};
constexpr std::chrono::milliseconds kFirstPause{50};
constexpr std::chrono::milliseconds kLongestPause{500};

// Others may read the file while it is written, never write it.
constexpr DWORD kShareRead = FILE_SHARE_READ;

// The error of the call that just failed; a call that failed without saying why is a general
// failure rather than success.
int lastError() {
    const DWORD code = ::GetLastError();
    return code == ERROR_SUCCESS ? int(ERROR_GEN_FAILURE) : int(code);
}

// Failures that pass: a file another program (a virus scanner, a save dialog looking into
// the folder, the search indexer) holds for a moment.
bool mayPass(int code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_ACCESS_DENIED || code == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

std::vector<std::wstring>& leftovers() {
    static std::vector<std::wstring> names;
    return names;
}

std::string utf8(const std::wstring& path) {
    return QDir::fromNativeSeparators(QString::fromStdWString(path)).toStdString();
}

std::wstring folderPrefix(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

TTextFile::~TTextFile() {
    abandon();
}

std::vector<std::string> TTextFile::Leftovers() {
    std::vector<std::string> names;
    for (const std::wstring& name : leftovers())
        names.push_back(utf8(name));
    return names;
}

void TTextFile::Rewrite(const QString& path) {
    abandon();
    std::erase_if(leftovers(), [this](const std::wstring& name) {
        return fs_.Delete(name.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    });
    error_ = 0;
    failed_ = false;
    kept_.clear();
    fileGone_ = false;
    replacing_ = false;
    target_ = QDir::toNativeSeparators(path).toStdWString();

    const DWORD attributes = fs_.GetAttributes(target_.c_str());
    const bool existing = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existing) {
        // A missing folder is reported now (3, "Invalid filename"), as creating would.
        if (const int code = lastError(); code != ERROR_FILE_NOT_FOUND)
            return fail(code);
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return fail(ERROR_ACCESS_DENIED);
        // Rewriting a file needs the right to write it (a read-only file: 5), and no other
        // program writing it (32).
        void* probe = fs_.Create(target_.c_str(), GENERIC_WRITE, kShareRead, OPEN_EXISTING);
        if (probe == INVALID_HANDLE_VALUE)
            return fail(lastError());
        // Nothing was written through it: an error closing it says nothing of the file.
        (void)fs_.Close(probe);
    }

    replacing_ = existing;
    int code = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 16 && code == ERROR_FILE_EXISTS; ++attempt) {
        wchar_t name[32];
        std::swprintf(name, 32, L".suvelar-%08x.tmp", QRandomGenerator::global()->generate());
        temporary_ = folderPrefix(target_) + name;
        file_ = fs_.Create(temporary_.c_str(), GENERIC_WRITE, kShareRead, CREATE_NEW);
        code = file_ == INVALID_HANDLE_VALUE ? lastError() : 0;
    }
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        temporary_.clear();
        // The folder takes no new file, but the file itself may be written.
        if (existing && code == ERROR_ACCESS_DENIED)
            return openInPlace();
        return fail(code);
    }
}

void TTextFile::openInPlace() {
    file_ = fs_.Create(target_.c_str(), GENERIC_WRITE, kShareRead, CREATE_ALWAYS);
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        fail(lastError());
    }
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
    if (!file_)
        return fail(ERROR_INVALID_HANDLE);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!fs_.Write(file_, bytes.data() + done, DWORD(bytes.size() - done), &written))
            return fail(lastError());
        if (written == 0)
            return fail(ERROR_WRITE_FAULT);
        done += written;
    }
}

void TTextFile::Close() {
    if (failed_)
        return;
    if (!file_)
        return fail(ERROR_INVALID_HANDLE);
    // The copy must be on disk before it takes the file's place.
    if (!temporary_.empty() && !fs_.Flush(file_))
        return fail(lastError());
    void* file = std::exchange(file_, nullptr);
    if (!fs_.Close(file))
        return fail(lastError());
    if (!temporary_.empty()) {
        if (const int code = putInPlace(); code != 0)
            return fail(code);
        temporary_.clear();
    }
}

// ReplaceFileW keeps the earlier file's attributes and security; a new file is moved in with
// write-through. Either is tried again for a while when another program holds the file.
int TTextFile::putInPlace() {
    int code = 0;
    std::chrono::milliseconds waited{0}, pause = kFirstPause;
    while (true) {
        const bool done = replacing_ ? fs_.Replace(target_.c_str(), temporary_.c_str())
                                     : fs_.Move(temporary_.c_str(), target_.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (done)
            return 0;
        code = lastError();
        // The earlier file was moved away and the copy not moved in: the name is free, and
        // the copy goes in with write-through.
        if (replacing_ && code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            if (fs_.Move(temporary_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH))
                return 0;
            code = lastError();
            kept_ = utf8(std::exchange(temporary_, {}));
            fileGone_ = fs_.GetAttributes(target_.c_str()) == INVALID_FILE_ATTRIBUTES;
            return code;
        }
        if (!mayPass(code) || waited >= kRetryTime)
            break;
        fs_.Pause(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestPause);
    }
    return code;
}

void TTextFile::removeCopy(const std::wstring& copy) {
    std::chrono::milliseconds waited{0}, pause = kFirstPause;
    while (!fs_.Delete(copy.c_str())) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return;
        if (!mayPass(int(code)) || waited >= kRetryTime) {
            leftovers().push_back(copy);
            return;
        }
        fs_.Pause(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestPause);
    }
}

int TTextFile::IOResult() {
    return std::exchange(error_, 0);
}

void TTextFile::fail(int code) {
    if (!failed_) {
        failed_ = true;
        error_ = code;
    }
    abandon();
}

void TTextFile::abandon() {
    if (file_)
        fs_.Close(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        removeCopy(temporary_);
    temporary_.clear();
}

std::string InOutErrorMessage(int code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "File not found";
    case ERROR_PATH_NOT_FOUND:
        return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_ACCESS_DENIED:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(code);
    }
}

void InOutCheck(int code) {
    if (code != 0)
        throw EInOutError(InOutErrorMessage(code), code);
}
