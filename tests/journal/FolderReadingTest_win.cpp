// Folders and files read through the Win32 calls where Windows differs: a link or junction met
// in a folder is not followed, a file is one file by every path that leads to it (another
// case, the other slash, a hard link), Cyrillic names pass whole, and the system's codes are
// said in words, the writer's too.
#include "EngineSupport.h"
#include "ResultsFiles.h"

#include "Journal.h"
#include "Output.h"
#include "SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::wstring native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

QStringList filesOf(const Journal& journal) {
    QStringList files;
    for (const PupilResult& p : journal.pupils)
        files << QDir::fromNativeSeparators(p.file);
    return files;
}

// A link made as Windows makes one; false when this system does not let it be made (a user
// without the right and no developer mode, or a Wine without reparse points).
bool makeLink(const QString& link, const QString& target, bool folder) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (folder)
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!::CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(), flags))
        return false;
    const DWORD attributes = ::GetFileAttributesW(native(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Whether the folder's listing says the name is a reparse point.
bool listedAsReparsePoint(const QString& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = ::FindFirstFileW(native(path).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(find);
    return found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

// Links met in a folder are not followed: made as Windows makes them where this user may (the
// right to, or developer mode), else the link to a folder that the build made with a POSIX
// call, which Wine lists as a reparse point without a tag (Wine lists a POSIX link to a file
// as the file, and makes none itself).
TEST(FolderReadingWin, LinksInAFolderAreNotFollowed) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("класс"));
    QString outside = dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/secret.txt"), saved);
    writeFile(root + QStringLiteral("/Иванов.txt"), saved);
    QStringList expected = {QStringLiteral("link.txt: символическая ссылка, не открывается"),
                            QStringLiteral("linked folder: символическая ссылка, не открывается")};
    if (!makeLink(root + QStringLiteral("/link.txt"), outside + QStringLiteral("/secret.txt"),
                  false) ||
        !makeLink(root + QStringLiteral("/linked folder"), outside, true)) {
        root = QStringLiteral("Z:" LINKS_MADE_BY_THE_BUILD "/class");
        outside = QStringLiteral("Z:" LINKS_MADE_BY_THE_BUILD "/outside");
        if (!listedAsReparsePoint(root + QStringLiteral("/linked folder")))
            GTEST_SKIP() << "no link can be made here, and none made by the build is listed";
        writeFile(outside + QStringLiteral("/secret.txt"), saved);
        writeFile(root + QStringLiteral("/Иванов.txt"), saved);
        expected.removeFirst();
    }

    const Journal journal = ReadJournal({root});
    EXPECT_EQ(filesOf(journal), QStringList({root + QStringLiteral("/Иванов.txt")}));
    QStringList skipped;
    for (const SkippedFile& s : journal.skipped)
        skipped << QFileInfo(s.file).fileName() + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(skipped, expected);
    // Named, a link is followed.
    const Journal named = ReadJournal({root + QStringLiteral("/linked folder")});
    EXPECT_EQ(filesOf(named), QStringList({root + QStringLiteral("/linked folder/secret.txt")}));
}

// A folder and its files under Cyrillic names, named with either slash and in another case, and
// a hard link beside its file: each file read once, under the name first met, and known to the
// output rules by any of its paths.
TEST(FolderReadingWin, OneFileByEveryPath) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("10А Ёлкина"));
    const QString ivanov = root + QStringLiteral("/Иванов.txt");
    writeFile(ivanov, saved);
    writeFile(root + QStringLiteral("/подгруппа/Петров"),
              savedByQuiz({{QStringLiteral("Петров")}, kAllRight}));
    ASSERT_TRUE(::CreateHardLinkW(native(root + QStringLiteral("/копия.txt")).c_str(),
                                  native(ivanov).c_str(), nullptr));

    const QString otherCase = root + QStringLiteral("/ИВАНОВ.TXT");
    const Journal journal =
        ReadJournal({QDir::toNativeSeparators(ivanov), otherCase, QDir::toNativeSeparators(root)});
    EXPECT_TRUE(journal.skipped.empty()) << journal.skipped.front().reason.toStdString();
    QStringList files = filesOf(journal);
    files.sort();
    EXPECT_EQ(files, QStringList({ivanov, root + QStringLiteral("/подгруппа/Петров")}));

    EXPECT_EQ(OutputConflict(otherCase, OutputKind::Table, journal),
              otherCase +
                  QStringLiteral(" — файл, который читает журнал: запись уничтожила бы его"));
    EXPECT_TRUE(SameOutputFile(otherCase, root + QStringLiteral("/копия.txt")));
    EXPECT_FALSE(SameOutputFile(ivanov, root + QStringLiteral("/подгруппа/Петров")));
}

// Windows' codes in the words the journal says errors with; one without an errno value keeps
// its number.
TEST(FolderReadingWin, WindowsCodesInWords) {
    const struct {
        DWORD code;
        const char16_t* words;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, u"нет такого файла или папки"},
        {ERROR_PATH_NOT_FOUND, u"нет такого файла или папки"},
        {ERROR_ACCESS_DENIED, u"нет доступа"},
        {ERROR_SHARING_VIOLATION, u"файл занят"},
        {ERROR_LOCK_VIOLATION, u"файл занят"},
        {ERROR_DISK_FULL, u"нет места на диске"},
        {ERROR_HANDLE_DISK_FULL, u"нет места на диске"},
        {ERROR_WRITE_PROTECT, u"диск только для чтения"},
        {ERROR_FILENAME_EXCED_RANGE, u"слишком длинный путь"},
        {ERROR_TOO_MANY_OPEN_FILES, u"слишком много открытых файлов"},
        {ERROR_NOT_ENOUGH_MEMORY, u"не хватает памяти"},
        {ERROR_DIRECTORY, u"часть пути — не папка"},
        {ERROR_BROKEN_PIPE, u"канал закрыт читающей стороной"},
        {ERROR_NO_DATA, u"канал закрыт читающей стороной"},
        {ERROR_SEM_TIMEOUT, u"истекло время ожидания"},
        {ERROR_INVALID_FUNCTION, u"системная ошибка 1"},
        {ERROR_NETNAME_DELETED, u"системная ошибка 64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemErrorText(ErrorFromWindows(c.code)), QString::fromUtf16(c.words)) << c.code;
}

// The writer's failures as the table's save says them: the Windows code of the call that
// failed, in words, and the earlier table kept.
TEST(FolderReadingWin, SaveSaysTheWritersCodes) {
    class FullDisk : public FileSystem {
        bool Write(void*, const void*, unsigned long, unsigned long*) override {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
    };
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("итог.csv"));
    writeFile(csv, "earlier\r\n");
    FullDisk full;
    EXPECT_EQ(SaveWhole(csv, "new\r\n", full), QStringLiteral("нет места на диске"));
    EXPECT_EQ(readFile(csv), QByteArray("earlier\r\n"));
    EXPECT_EQ(SaveWhole(csv, "new\r\n"), QString());
    EXPECT_EQ(readFile(csv), QByteArray("new\r\n"));
    EXPECT_EQ(SaveWhole(dir.path() + QStringLiteral("/нет/итог.csv"), "new\r\n"),
              QStringLiteral("нет такого файла или папки"));
}

} // namespace
