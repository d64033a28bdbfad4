// The journal's loader without a window: a load reported once and only the last one asked
// for, a cancelled one never, a reading again that brings only a change, and a watched folder
// read again when a pupil's file appears.
#include "ResultsFiles.h"
#include "TestSupport.h"

#include "HookGate.h"
#include "JournalLoader.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// What the loader reported, in order.
struct Reports {
    struct Loaded {
        std::shared_ptr<const Journal> journal;
        bool again;
    };
    std::vector<Loaded> loaded;
    int unchanged = 0;

    explicit Reports(JournalLoader& loader) {
        QObject::connect(&loader, &JournalLoader::loaded,
                         [this](const std::shared_ptr<const Journal>& journal, bool again) {
                             loaded.push_back({journal, again});
                         });
        QObject::connect(&loader, &JournalLoader::unchanged, [this] { ++unchanged; });
    }
    QStringList lastFiles() const {
        QStringList files;
        if (!loaded.empty())
            for (const PupilResult& p : loaded.back().journal->pupils)
                files << p.file;
        return files;
    }
};

bool waitRead(const JournalLoader& loader) {
    return waitUntil([&loader] { return !loader.Loading(); }, std::chrono::minutes(1));
}

bool noneLeftRunning() {
    return waitUntil([] { return JournalLoader::LoadsLeftRunning() == 0; });
}

TEST(JournalLoader, ReportsWhatWasAskedForLastAndOnlyChangesWhenReadAgain) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    const QString other = dir.filePath(QStringLiteral("other"));
    writePupil(root + QStringLiteral("/10А/a.txt"), QStringLiteral("Абрамов"));
    writePupil(root + QStringLiteral("/10А/b.txt"), QStringLiteral("Борисов"));
    writePupil(other + QStringLiteral("/x.txt"), QStringLiteral("Хабибуллин"));
    JournalLoader loader;
    Reports reports(loader);

    loader.Load({root});
    EXPECT_TRUE(loader.Loading());
    ASSERT_TRUE(waitRead(loader));
    ASSERT_EQ(reports.loaded.size(), 1u);
    EXPECT_FALSE(reports.loaded.back().again);
    EXPECT_EQ(reports.lastFiles(), QStringList({root + QStringLiteral("/10А/a.txt"),
                                                root + QStringLiteral("/10А/b.txt")}));
    const std::shared_ptr<const Journal> first = reports.loaded.back().journal;

    // Nothing changed: said, and nothing to show anew.
    loader.Reload();
    ASSERT_TRUE(waitRead(loader));
    EXPECT_EQ(reports.loaded.size(), 1u);
    EXPECT_EQ(reports.unchanged, 1);

    // A new file: the new journal, and the one shown before as it was.
    writePupil(root + QStringLiteral("/10А/c.txt"), QStringLiteral("Волков"));
    loader.Reload();
    ASSERT_TRUE(waitRead(loader));
    ASSERT_EQ(reports.loaded.size(), 2u);
    EXPECT_TRUE(reports.loaded.back().again);
    EXPECT_EQ(reports.lastFiles().size(), 3);
    EXPECT_EQ(first->pupils.size(), 2u);

    ASSERT_TRUE(noneLeftRunning());
    struct Case {
        const char* name;
        std::function<void()> then; // while the first load is held
        QStringList reported;       // what the loads report, all told
    };
    const std::vector<Case> cases = {
        {"cancelled", [&loader] { loader.Cancel(); }, {}},
        {"replaced by another load",
         [&] { loader.Load({other}); },
         {other + QStringLiteral("/x.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.loaded.clear();
        {
            HookGate held(&JournalLoader::SetListingHook);
            loader.Load({root});
            ASSERT_TRUE(held.Reached()) << "the load did not start";
            c.then();
            EXPECT_EQ(JournalLoader::LoadsLeftRunning(), 1) << "the load was waited for";
        }
        EXPECT_TRUE(noneLeftRunning()) << "the load left did not stop";
        ASSERT_TRUE(waitRead(loader));
        QCoreApplication::processEvents(); // anything of the load left would arrive now
        QStringList files;
        for (const Reports::Loaded& l : reports.loaded)
            for (const PupilResult& p : l.journal->pupils)
                files << p.file;
        EXPECT_EQ(files, c.reported);
        EXPECT_FALSE(loader.Loading());
    }

    // After a cancel, a reading again reads every file: all of them are reported.
    reports.loaded.clear();
    loader.Load({root});
    ASSERT_TRUE(waitRead(loader));
    {
        HookGate held(&JournalLoader::SetListingHook);
        loader.Reload();
        ASSERT_TRUE(held.Reached());
        loader.Cancel();
    }
    loader.Reload();
    ASSERT_TRUE(waitRead(loader));
    ASSERT_EQ(reports.loaded.size(), 2u);
    EXPECT_TRUE(reports.loaded.back().again);
    EXPECT_EQ(reports.lastFiles().size(), 3);
}

TEST(JournalLoader, WatchedFolderIsReadAgainWhenAPupilSaves) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("class"));
    writePupil(root + QStringLiteral("/10А/a.txt"), QStringLiteral("Абрамов"));
    JournalLoader loader;
    Reports reports(loader);
    loader.Load({root});
    loader.SetWatching(true);
    ASSERT_TRUE(waitRead(loader));
    EXPECT_TRUE(loader.Watching());

    // Into a class folder, as the quiz saves, and into one made since the load.
    for (const QString& file : {QStringLiteral("/10А/b.txt"), QStringLiteral("/10Б/c.txt")}) {
        SCOPED_TRACE(file.toStdString());
        const size_t before = reports.loaded.size();
        writePupil(root + file, QStringLiteral("Борисов"));
        EXPECT_TRUE(
            waitUntil([&] { return reports.loaded.size() > before; }, std::chrono::seconds(3)))
            << "not read again within 3 s";
        EXPECT_TRUE(reports.lastFiles().contains(root + file));
    }

    loader.SetWatching(false);
    EXPECT_FALSE(loader.Watching());
    // Files named, not a folder: nothing to watch.
    loader.Load({root + QStringLiteral("/10А/a.txt")});
    loader.SetWatching(true);
    ASSERT_TRUE(waitRead(loader));
    EXPECT_FALSE(loader.Watching());
}

} // namespace
