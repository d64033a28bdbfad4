// The window on a watched folder while it does not answer: what was read before stands and is
// named, and all is read again once it answers.
#include "ResultsFiles.h"
#include "TestSupport.h"

#include "Journal.h"
#include "JournalWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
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

} // namespace
