// Folders and files read as a teacher has them: every kind of entry, files that vanish, a
// cancel, a reading again that reads only what changed, many files read at once.
#include "EngineSupport.h"
#include "ResultsFiles.h"

#include "Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <climits>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

QStringList relative(const QString& root, const std::vector<SkippedFile>& skipped) {
    QStringList out;
    for (const SkippedFile& s : skipped)
        out << QDir(root).relativeFilePath(s.file) + QStringLiteral(": ") + s.reason;
    return out;
}

QStringList readFiles(const QString& root, const Journal& journal) {
    QStringList out;
    for (const PupilResult& p : journal.pupils)
        out << QDir(root).relativeFilePath(p.file);
    out.sort();
    return out;
}

#ifndef _WIN32
// Folders nested beyond the longest path the system opens, a pupil's file at the bottom;
// returns the first folder whose path is too long.
QString nestTooDeep(const QString& root) {
    QDir().mkpath(root);
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    QString path = root;
    QString first;
    while (path.toUtf8().size() < PATH_MAX + 100 && fd >= 0) {
        ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += QStringLiteral("/d");
        if (first.isEmpty() && path.toUtf8().size() >= PATH_MAX)
            first = path;
    }
    EXPECT_GE(fd, 0);
    const int file = ::openat(fd, "Иванов.txt", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    ::close(file);
    ::close(fd);
    return first;
}
#endif

// A folder as a teacher gets it: subfolders, other files, names the quiz gives to a name typed
// without an extension, a link, a pipe, a huge file, a path too long to open.
TEST(JournalParse, ReadsEveryPupilInAFolderAndListsWhatItCannot) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + QStringLiteral("/10А/Иванов.txt"), saved);
    writeFile(root + QStringLiteral("/10А/deep/Копия.TEXT"), saved);
    writeFile(root + QStringLiteral("/9А/Абрамов"), saved);      // typed without extension
    writeFile(root + QStringLiteral("/9А/Петров П.П"), saved);   // a dot in the name
    writeFile(root + QStringLiteral("/9А/Сидоров.res"), saved);  // an extension of its own
    writeFile(root + QStringLiteral("/9А/.Скрытый.txt"), saved); // hidden: left alone
    writeFile(root + QStringLiteral("/9А/.trash/Удалён.txt"), saved);
    writeFile(root + QStringLiteral("/notes.doc"), saved);                  // named below as well
    writeFile(root + QStringLiteral("/photo.jpg"), "\xFF\xD8\xFF\xE0JFIF"); // passed over
    writeFile(root + QStringLiteral("/readme.txt"), "hello\n");
    writeFile(root + QStringLiteral("/Список"), "Иванов\nПетров\n");
    writeFile(root + QStringLiteral("/big.txt"), saved + QByteArray(kMaxResultsFileSize, ' '));
    writeFile(root + QStringLiteral("/big.bin"), QByteArray(kMaxResultsFileSize + 1, 'x'));
#ifndef _WIN32
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/secret.txt"), saved);
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.txt"),
                            root + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/linked folder")));
    // A pipe that nothing writes to: opening it for reading must not wait.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const QString tooDeep = nestTooDeep(root + QStringLiteral("/nested"));
#endif
    const QString missing = root + QStringLiteral("/нет.txt");
    const QString named = root + QStringLiteral("/notes.doc");

    const Journal journal = ReadJournal({root, named, missing});
    // A file named is read whatever its name, and once though met in the folder too.
    EXPECT_EQ(readFiles(root, journal),
              QStringList({QStringLiteral("10А/deep/Копия.TEXT"), QStringLiteral("10А/Иванов.txt"),
                           QStringLiteral("9А/Абрамов"), QStringLiteral("9А/Петров П.П"),
                           QStringLiteral("9А/Сидоров.res"), QStringLiteral("notes.doc")}));
    const QStringList expected = {
        QStringLiteral("big.txt: больше 64 КБ, не читается"),
#ifndef _WIN32
        QStringLiteral("link.txt: символическая ссылка, не открывается"),
        QStringLiteral("linked folder: символическая ссылка, не открывается"),
        QDir(root).relativeFilePath(tooDeep) +
            QStringLiteral(": папка не открывается: слишком длинный путь"),
        QStringLiteral("pipe.txt: не обычный файл"),
#endif
        QStringLiteral("readme.txt: не файл результатов: строк 1, а не 25"),
        QStringLiteral("Список: не файл результатов: строк 2, а не 25"),
        QStringLiteral("нет.txt: нет такого файла или папки"),
    };
    EXPECT_EQ(relative(root, journal.skipped), expected);
#ifndef _WIN32
    // Deeper than QDir removes.
    QProcess::execute(QStringLiteral("rm"),
                      {QStringLiteral("-rf"), root + QStringLiteral("/nested")});
#endif
}

#ifndef _WIN32 // a FIFO
// A pipe named for reading that no one writes into: listed at once, not waited on.
TEST(ReadJournal, NamedPipeIsNotWaitedOn) {
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("канал.txt")));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    auto reading =
        std::async(std::launch::async, [&] { return ReadJournal({QFile::decodeName(pipe)}); });
    const bool waited = reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout;
    // A reading stuck in open is let go by a writer that leaves at once: it then reads the end.
    while (reading.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
        if (const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
    const Journal journal = reading.get();
    EXPECT_FALSE(waited) << "the reading waited for a writer";
    ASSERT_EQ(journal.skipped.size(), size_t(1));
    EXPECT_EQ(journal.skipped[0].reason, QStringLiteral("не обычный файл"));
}
#endif

// A file that goes between the listing of its folder and its reading is named, not lost; a
// cancel stops the walk itself.
TEST(JournalParse, FilesThatVanishAndCancel) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    constexpr int kFiles = 400;
    for (int n = 0; n < kFiles; ++n)
        writeFile(dir.filePath(QStringLiteral("%1.txt").arg(n)), saved);
    // Files are read several at a time: those not yet read when the first is reported go.
    const Journal journal = ReadJournal({dir.path()}, [&](int done, int) {
        if (done == 1)
            for (int n = 0; n < kFiles; ++n)
                QFile::remove(dir.filePath(QStringLiteral("%1.txt").arg(n)));
    });
    EXPECT_EQ(journal.pupils.size() + journal.skipped.size(), size_t(kFiles));
    for (const SkippedFile& s : journal.skipped)
        EXPECT_EQ(s.reason, QStringLiteral("исчез, пока папка читалась"));

    for (int n = 0; n < 50; ++n)
        writeFile(dir.filePath(QStringLiteral("sub%1/x.txt").arg(n)), saved);
    const std::atomic_bool cancel{true};
    const Journal cancelled = ReadJournal({dir.path()}, {}, &cancel);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.examined.empty()); // the walk did not go on
    EXPECT_TRUE(cancelled.pupils.empty());
    EXPECT_TRUE(cancelled.skipped.empty());
}

// Read again with the earlier reading, a folder costs only what changed: a file whose size and
// time stayed is not read (its bytes swapped behind the journal's back still show the old
// pupil), a new, changed or vanished file is taken in, and a file still being written waits.
TEST(JournalParse, ReadingAgainReadsOnlyWhatChanged) {
    const QByteArray ivanov = savedByQuiz(kIvanov);
    const QByteArray petrov = savedByQuiz(
        {{QStringLiteral("Петров"), QStringLiteral("Пётр"), QString(), QStringLiteral("10А")},
         kAllRight});
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("10А/a.txt"));
    const QString b = dir.filePath(QStringLiteral("10А/b.txt"));
    writeFile(a, ivanov);
    writeFile(b, petrov);
    // Both an hour old: nothing here is being written.
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    const Journal first = ReadJournal({dir.path()});
    ASSERT_EQ(first.pupils.size(), 2u);
    EXPECT_EQ(first.stamps.size(), 2u);
    const Journal same = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_TRUE(SameReading(first, same));

    // a.txt's answer to А1 changed, its size and time as they were (to the millisecond set
    // above).
    const QDateTime before = QFileInfo(a).lastModified();
    Pass other = kIvanov;
    other.options = "421244131332442413"; // А1 wrong too: 15 right, 83 %, the same widths
    const QByteArray swapped = savedByQuiz(other);
    ASSERT_EQ(swapped.size(), ivanov.size());
    ASSERT_NE(swapped, ivanov);
    writeFile(a, swapped);
    {
        QFile file(a);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(before, QFileDevice::FileModificationTime));
    }
    const Journal kept = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_TRUE(SameReading(first, kept));
    const Journal fresh = ReadJournal({dir.path()});
    auto answersOf = [](const Journal& j, const QString& file) {
        for (const PupilResult& p : j.pupils)
            if (p.file == file)
                return QStringList(p.answers.begin(), p.answers.end()).join(u',');
        return QString();
    };
    EXPECT_EQ(answersOf(kept, a), answersOf(first, a)) << "a.txt was read again";
    EXPECT_NE(answersOf(fresh, a), answersOf(first, a)) << "the swap changed nothing to read";

    // New, changed (a new time), vanished; and one still being written: short and just now.
    const QString c = dir.filePath(QStringLiteral("10Б/c.txt"));
    writeFile(c, petrov);
    writeFile(a, swapped);
    QFile::remove(b);
    const QString writing = dir.filePath(QStringLiteral("10Б/d.txt"));
    writeFile(writing, ivanov.left(100));
    const Journal later = ReadJournal({dir.path()}, {}, nullptr, &first);
    EXPECT_FALSE(SameReading(first, later));
    QStringList files;
    for (const PupilResult& p : later.pupils)
        files << p.file;
    EXPECT_EQ(files, QStringList({a, c}));
    EXPECT_EQ(answersOf(later, a), answersOf(fresh, a));
    EXPECT_TRUE(later.skipped.empty()) << later.skipped.front().file.toStdString();
    EXPECT_FALSE(later.stamps.contains(writing)); // read again next time
    // Read afresh, or two seconds after its last change, the short file is listed.
    const Journal afresh = ReadJournal({dir.path()});
    ASSERT_EQ(afresh.skipped.size(), 1u);
    EXPECT_EQ(afresh.skipped.front().file, writing);
}

// Files are read several at a time: the outcome keeps the order and the reasons of a reading
// one by one, progress counts up to the whole from the calling thread, and a cancel stops it.
TEST(JournalParse, ManyFilesReadAtOnceKeepOrderAndReasons) {
    const QByteArray saved = savedByQuiz(kIvanov);
    QTemporaryDir dir;
    constexpr int kFiles = 300;
    QStringList expectedRead;
    QStringList expectedSkipped;
    for (int n = 0; n < kFiles; ++n) {
        const QString name = QStringLiteral("%1.txt").arg(n, 3, 10, QChar(u'0'));
        const bool broken = n % 7 == 3;
        writeFile(dir.filePath(name), broken ? QByteArray("hello\n") : saved);
        (broken ? expectedSkipped : expectedRead)
            << (broken ? name + QStringLiteral(": не файл результатов: строк 1, а не 25") : name);
    }
    std::vector<int> counts;
    const Qt::HANDLE caller = QThread::currentThreadId();
    const Journal journal = ReadJournal({dir.path()}, [&](int done, int total) {
        EXPECT_EQ(total, kFiles);
        EXPECT_EQ(QThread::currentThreadId(), caller);
        counts.push_back(done);
    });
    QStringList read;
    for (const PupilResult& p : journal.pupils)
        read << QFileInfo(p.file).fileName();
    QStringList skipped;
    for (const SkippedFile& s : journal.skipped)
        skipped << QFileInfo(s.file).fileName() + QStringLiteral(": ") + s.reason;
    EXPECT_EQ(read, expectedRead);
    EXPECT_EQ(skipped, expectedSkipped);
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), kFiles);

    // Cancelled before the readers start: none of them opens a file.
    const std::atomic_bool cancel{true};
    const Journal stopped = ReadJournal({dir.path()}, {}, &cancel);
    EXPECT_TRUE(stopped.pupils.empty());
    EXPECT_TRUE(stopped.skipped.empty());
}

// A small class: the bytes of its CSV, and its summary.

} // namespace
