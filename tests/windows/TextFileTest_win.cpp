// The results file on Windows: the Win32 calls' errors as the error box words them, the
// earlier file kept whatever call fails, Cyrillic names, and the sharing the file is written
// with.
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

const QByteArray kEarlier = "earlier\r\n";
const std::string_view kLines[] = {"\xC8\xE2\xE0\xED\xEE\xE2 \xE8\xE2\xE0\xED", "", "100%"};

QByteArray expectedText() {
    QByteArray text;
    for (std::string_view line : kLines)
        text.append(line.data(), qsizetype(line.size())).append("\r\n");
    return text;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A save as the results file makes it: Rewrite, the lines, Close, with the first error seen.
int save(const QString& path, FileSystem& fs = SystemFileSystem()) {
    TTextFile file(fs);
    file.Rewrite(path);
    if (const int code = file.IOResult())
        return code;
    for (std::string_view line : kLines) {
        file.WriteLine(line);
        if (const int code = file.IOResult())
            return code;
    }
    file.Close();
    return file.IOResult();
}

// Temporary copies left in the folder.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".suvelar-*")}, QDir::Files | QDir::Hidden);
}

// The system's calls, of which the n-th (from 1) fails with `code`.
class FailingFileSystem : public FileSystem {
public:
    FailingFileSystem(int failAt, DWORD code) : failAt_(failAt), code_(code) {}
    int calls = 0;

    unsigned long GetAttributes(const wchar_t* path) override {
        return fails() ? INVALID_FILE_ATTRIBUTES : FileSystem::GetAttributes(path);
    }
    void* Create(const wchar_t* path, unsigned long access, unsigned long share,
                 unsigned long disposition) override {
        return fails() ? INVALID_HANDLE_VALUE
                       : FileSystem::Create(path, access, share, disposition);
    }
    bool Write(void* file, const void* data, unsigned long size, unsigned long* written) override {
        return !fails() && FileSystem::Write(file, data, size, written);
    }
    bool Flush(void* file) override { return !fails() && FileSystem::Flush(file); }
    bool Close(void* file) override {
        // A handle is released even when closing reports an error.
        const bool failed = fails();
        return FileSystem::Close(file) && !failed;
    }
    bool Replace(const wchar_t* replaced, const wchar_t* replacement) override {
        return !fails() && FileSystem::Replace(replaced, replacement);
    }
    bool Move(const wchar_t* from, const wchar_t* to, unsigned long flags) override {
        return !fails() && FileSystem::Move(from, to, flags);
    }
    bool Delete(const wchar_t* path) override { return !fails() && FileSystem::Delete(path); }
    void Pause(std::chrono::milliseconds) override {}

private:
    bool fails() {
        if (++calls != failAt_)
            return false;
        ::SetLastError(code_);
        return true;
    }
    int failAt_;
    DWORD code_;
};

TEST(TextFileWin, ErrorBoxWordsTheWindowsCodes) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "File not found"},
        {ERROR_PATH_NOT_FOUND, "Invalid filename"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
        {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_SHARING_VIOLATION, "I/O error 32"},
        {ERROR_DISK_FULL, "I/O error 112"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InOutErrorMessage(c.code), c.message) << c.code;
}

// Every call of a save over an earlier file fails in turn, with a full disk's code and with
// a file another program holds (tried again for a while, then reported): the code is the one
// reported, the earlier file stays whole and no copy is left behind.
TEST(TextFileWin, AnyFailingCallKeepsTheEarlierFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Результат.txt"));
    for (const DWORD code : {DWORD(ERROR_DISK_FULL), DWORD(ERROR_SHARING_VIOLATION)}) {
        int failAt = 1;
        for (;; ++failAt) {
            writeAll(path, kEarlier);
            FailingFileSystem fs(failAt, code);
            const int result = save(path, fs);
            SCOPED_TRACE(testing::Message() << "code " << code << ", call " << failAt);
            EXPECT_TRUE(leftovers(dir.path()).isEmpty())
                << leftovers(dir.path()).join(u' ').toStdString();
            if (fs.calls < failAt) { // every call went through: the new text is in place
                EXPECT_EQ(result, 0);
                EXPECT_EQ(readAll(path), expectedText());
                break;
            }
            if (result == 0) { // a failure that passed when tried again
                EXPECT_EQ(readAll(path), expectedText());
                continue;
            }
            EXPECT_EQ(result, int(code));
            EXPECT_EQ(readAll(path), kEarlier);
        }
        EXPECT_GT(failAt, 6); // the probe, the copy, three lines, flush, close, replace
    }
}

// The file system's own refusals, each with the earlier file (if any) left as it was.
TEST(TextFileWin, RefusalsAreReportedAndChangeNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readOnly = dir.filePath(QStringLiteral("только чтение.txt"));
    writeAll(readOnly, kEarlier);
    ASSERT_TRUE(::SetFileAttributesW(QDir::toNativeSeparators(readOnly).toStdWString().c_str(),
                                     FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(save(readOnly), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readAll(readOnly), kEarlier);

    const QString missing = dir.filePath(QStringLiteral("нет папки/Результат.txt"));
    EXPECT_EQ(save(missing), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(QFile::exists(missing));

    // Another program writing the file, letting others only read.
    const QString held = dir.filePath(QStringLiteral("занят.txt"));
    writeAll(held, kEarlier);
    HANDLE other =
        ::CreateFileW(QDir::toNativeSeparators(held).toStdWString().c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(save(held), ERROR_SHARING_VIOLATION);
    ::CloseHandle(other);
    EXPECT_EQ(readAll(held), kEarlier);

    EXPECT_EQ(save(dir.path()), ERROR_ACCESS_DENIED); // a folder
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

// A Cyrillic folder and name: the file is found under the very name given, new or replaced.
TEST(TextFileWin, CyrillicNamesAreKept) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Результаты 9 «Б» класса"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Иванов Иван.txt");
    ASSERT_EQ(save(path), 0);
    ASSERT_EQ(save(path), 0);
    EXPECT_EQ(readAll(path), expectedText());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Иванов Иван.txt")});
}

// While the text is written, others may read the file but not write it.
TEST(TextFileWin, OthersMayReadButNotWriteMeanwhile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextFile file;
    file.Rewrite(dir.filePath(QStringLiteral("Результат.txt")));
    ASSERT_EQ(file.IOResult(), 0);
    file.WriteLine(kLines[0]);
    const QStringList copies = leftovers(dir.path());
    ASSERT_EQ(copies.size(), 1);
    const std::wstring copy = QDir::toNativeSeparators(dir.filePath(copies[0])).toStdWString();
    for (const DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE)}) {
        HANDLE other = ::CreateFileW(copy.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = ::GetLastError();
        if (access == GENERIC_READ) {
            EXPECT_NE(other, INVALID_HANDLE_VALUE);
        } else {
            EXPECT_EQ(other, INVALID_HANDLE_VALUE);
            EXPECT_EQ(error, DWORD(ERROR_SHARING_VIOLATION));
        }
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
    }
    file.Close();
    EXPECT_EQ(file.IOResult(), 0);
}

} // namespace
