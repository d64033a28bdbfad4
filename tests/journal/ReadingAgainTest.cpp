// A folder read again while parts of it do not answer: what was read before stands and is
// named, and all is read again once it answers.
#include "ResultsFiles.h"

#include "Journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QStringList filesOf(const Journal& journal) {
    QStringList files;
    for (const PupilResult& p : journal.pupils)
        files << p.file;
    return files;
}

// Root opens whatever its mode: the test runs again as a user without rights, and its verdict
// is that run's. True when it did.
bool ranWithoutRights() {
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
         QStringLiteral("--clear-groups"), QStringLiteral("--"),
         QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    EXPECT_TRUE(run.waitForFinished(60000));
    const QByteArray said = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    return true;
}

TEST(ReadingAgain, KeepsWhatDoesNotAnswer) {
    if (ranWithoutRights())
        return;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    const QString a = root + QStringLiteral("/10А/a.txt");
    const QString b = root + QStringLiteral("/10А/b.txt");
    const QString c = root + QStringLiteral("/10Б/c.txt");
    writePupil(a, QStringLiteral("Абрамов"));
    writePupil(b, QStringLiteral("Борисов"));
    writePupil(c, QStringLiteral("Волков"));
    const Journal first = ReadJournal({root});
    ASSERT_EQ(filesOf(first), QStringList({a, b, c}));

    const QString away = dir.filePath(QStringLiteral("away"));
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
        Unanswered said;
    };
    const std::vector<Case> cases = {
        // Changed, so that it is opened again.
        {"a file that does not open",
         [&] {
             QFile file(a);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-1800),
                                          QFileDevice::FileModificationTime));
             setMode(a, 0);
         },
         [&] { setMode(a, 0644); },
         {a, false, SystemErrorText(EACCES)}},
        {"a class folder that does not list",
         [&] { setMode(root + QStringLiteral("/10А"), 0); },
         [&] { setMode(root + QStringLiteral("/10А"), 0755); },
         {root + QStringLiteral("/10А"), true, SystemErrorText(EACCES)}},
        // Gone for good or its server down: the two look the same for a long while.
        {"the folder opened, gone",
         [&] { ASSERT_TRUE(QDir().rename(root, away)); },
         [&] { ASSERT_TRUE(QDir().rename(away, root)); },
         {root, true, SystemErrorText(ENOENT)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.fail();
        // Read afresh, it is skipped or empty; read again, the earlier reading of it stands.
        const Journal afresh = ReadJournal({root});
        EXPECT_LT(afresh.pupils.size(), first.pupils.size());
        const Journal again = ReadJournal({root}, {}, nullptr, &first);
        EXPECT_EQ(filesOf(again), filesOf(first));
        EXPECT_TRUE(again.skipped.empty()) << again.skipped.front().file.toStdString();
        EXPECT_EQ(again.unanswered, std::vector<Unanswered>{k.said});
        EXPECT_EQ(again.folders, QStringList{root});
        EXPECT_FALSE(SameReading(first, again));
        // Still not answering: nothing new to show.
        EXPECT_TRUE(SameReading(again, ReadJournal({root}, {}, nullptr, &again)));

        k.mend();
        writePupil(root + QStringLiteral("/10А/d.txt"), QStringLiteral("Громов"));
        const Journal back = ReadJournal({root}, {}, nullptr, &again);
        EXPECT_TRUE(back.unanswered.empty());
        EXPECT_EQ(filesOf(back), filesOf(first) << root + QStringLiteral("/10А/d.txt"));
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/10А/d.txt")));
    }
}

} // namespace
