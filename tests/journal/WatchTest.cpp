// The window on a watched folder while it does not answer: what was read before stands and is
// named, and all is read again once it answers.
#include "ResultsFiles.h"
#include "TestSupport.h"

#include "HookGate.h"
#include "Journal.h"
#include "JournalLoader.h"
#include "JournalWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window on a folder that goes away and comes back, as a share's mount point does when its
// server stops: the rows and the box stay, the status line says it, and once the folder is
// back what was saved meanwhile shows.
TEST(ReadingAgain, WindowKeepsTheTableWhileTheFolderIsAway) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    const QString away = dir.filePath(QStringLiteral("away"));
    writePupil(root + QStringLiteral("/a.txt"), QStringLiteral("Абрамов"));
    writePupil(root + QStringLiteral("/b.txt"), QStringLiteral("Борисов"));
    JournalWindow window;
    window.show();
    window.Load({root}, true);
    ASSERT_TRUE(waitUntil([&window] { return !window.Loading(); }));
    ASSERT_EQ(window.ShownPupils().size(), 2u);
    auto* status = window.findChild<QLabel*>(QStringLiteral("loadStatus"));
    auto* watch = window.findChild<QCheckBox*>(QStringLiteral("watchFolder"));
    ASSERT_TRUE(status && watch);

    ASSERT_TRUE(QDir().rename(root, away));
    EXPECT_TRUE(
        waitUntil([status] { return status->text().contains(QStringLiteral("не отвечает")); },
                  std::chrono::seconds(5)))
        << status->text().toStdString();
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Папка ") + root))
        << status->text().toStdString();
    EXPECT_EQ(window.ShownPupils().size(), 2u);
    EXPECT_TRUE(watch->isEnabled());
    EXPECT_TRUE(watch->isChecked());

    writePupil(away + QStringLiteral("/c.txt"), QStringLiteral("Волков"));
    ASSERT_TRUE(QDir().rename(away, root));
    EXPECT_TRUE(
        waitUntil([&window] { return window.ShownPupils().size() == 3; }, std::chrono::seconds(5)));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Прочитано файлов: 3,")))
        << status->text().toStdString();
}

// The class folders listed for the watch on a share that stops answering: the window goes on
// handling events meanwhile, the box ticked off and on included, and shows the class once the
// listing answers.
TEST(ReadingAgain, WindowAnswersWhileAFolderDoesNotList) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    writePupil(root + QStringLiteral("/10А/a.txt"), QStringLiteral("Абрамов"));
    writePupil(root + QStringLiteral("/10Б/b.txt"), QStringLiteral("Борисов"));
    JournalWindow window;
    window.show();
    auto* watch = window.findChild<QCheckBox*>(QStringLiteral("watchFolder"));
    ASSERT_TRUE(watch);
    // The longest the event loop went without turning.
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
        ++ticks;
    });
    {
        HookGate stalled(&JournalLoader::SetListingHook);
        window.Load({root}, true);
        sinceTick.start();
        tick.start();
        ASSERT_TRUE(waitUntil([&stalled] { return stalled.Held() > 0; }))
            << "the folder was not listed";
        watch->setChecked(false);
        watch->setChecked(true);
        const int before = ticks;
        EXPECT_TRUE(waitUntil([&] { return ticks >= before + 20; }, std::chrono::seconds(10)))
            << "the event loop stood while the folder did not list";
        EXPECT_LT(longest, 1000) << "the window stood for " << longest << " ms";
        EXPECT_TRUE(window.Loading());
    }
    EXPECT_TRUE(waitUntil([&window] { return !window.Loading(); }));
    EXPECT_EQ(window.ShownPupils().size(), 2u);
    EXPECT_TRUE(window.Watching());
}

} // namespace
