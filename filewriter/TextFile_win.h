#pragma once
// Text file output on Windows, through the Win32 calls with wide-character paths (a Cyrillic
// name never passes through the ANSI code page). As on other systems the text goes to a
// temporary file in the same folder, opened so that others may read it but not write it,
// flushed, and then put in the file's place in one step; a failure leaves the earlier file.
// The error codes are Windows' own (GetLastError).
#include <QString>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// The Win32 calls a save goes through, every one of them, so that a test can make any one
// fail. Each returns what its call does and leaves its error for GetLastError(); handles are
// HANDLEs, flags and attributes DWORDs (kept out of this header with <windows.h>).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual unsigned long GetAttributes(const wchar_t* path);
    virtual void* Create(const wchar_t* path, unsigned long access, unsigned long share,
                         unsigned long disposition);
    virtual bool Write(void* file, const void* data, unsigned long size, unsigned long* written);
    virtual bool Flush(void* file);
    virtual bool Close(void* file);
    // ReplaceFileW: the replacement takes the replaced file's name, attributes and security.
    virtual bool Replace(const wchar_t* replaced, const wchar_t* replacement);
    virtual bool Move(const wchar_t* from, const wchar_t* to, unsigned long flags);
    virtual bool Delete(const wchar_t* path);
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
    // Gets everything to the disk and puts the file in place.
    void Close();

    // The first error of the operations since the last call (0: none), and clears it. After
    // an error the file takes no more operations.
    int IOResult();

    // Temporary copies (UTF-8, '/' between folders) that could not be removed when their save
    // failed; each later Rewrite tries again to remove them.
    static std::vector<std::string> Leftovers();

    // After a failed Close: the temporary copy (UTF-8, '/' between folders) that holds the
    // whole text when the file it was to replace went in a swap that did not finish; empty
    // otherwise.
    const std::string& KeptCopy() const { return kept_; }
    // With a kept copy: whether the file is known to be gone.
    bool FileGone() const { return fileGone_; }

private:
    void fail(int code);
    void openInPlace();
    void abandon();
    int putInPlace();
    void removeCopy(const std::wstring& copy);

    FileSystem& fs_;
    void* file_ = nullptr;
    std::wstring target_;
    std::wstring temporary_;
    std::string kept_;
    bool replacing_ = false;
    bool fileGone_ = false;
    int error_ = 0;
    bool failed_ = false;
};
