#pragma once
// A class's results files read in the background for whatever shows them: a load replaces the
// one under way, and watched folders are read again as their files appear, change or go. Needs
// no window: what shows the journal connects to loaded() and unchanged().
#include "Journal.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QFileSystemWatcher;
class QFutureWatcherBase;
class QTimer;

class JournalLoader : public QObject {
    Q_OBJECT

public:
    explicit JournalLoader(QObject* parent = nullptr);
    ~JournalLoader() override;

    // Reads the paths in the background; loaded() brings the journal. A reading under way is
    // cancelled and left to end on its own, never reported.
    void Load(const QStringList& paths);
    // Reads the paths of the last load again, only what changed, unless a reading is under
    // way: loaded() when something did, unchanged() when not.
    void Reload();
    // Stops the reading under way, unreported; the next reading reads every file again.
    void Cancel();
    // Watched, the folders among the paths (and the class folders in them, where the quiz
    // saves) are read again every second and at once when the system reports a change there.
    void SetWatching(bool watching);
    // Watching asked for, and a folder among the paths last read.
    bool Watching() const;
    bool Loading() const { return reading_ != nullptr; }
    // Of the reading under way: the files read, of those found (0 until the folders are
    // walked).
    int Done() const;
    int Total() const;

    // Readings cancelled but still reading: each stops at its next file, and the application
    // waits for them as it ends.
    static int LoadsLeftRunning();
    // For tests: called on the reading thread before a folder is listed for its class
    // folders, so that a test can hold the listing. None unless set.
    static void SetListingHook(ReadingHook hook);

Q_SIGNALS:
    // A load read, or a reading again that found a change (again): the journal to show in
    // place of the one shown. What it read stays as it is while anyone holds it; only the
    // loader's note of the files still to be read again to be sure (unsettled) changes.
    void loaded(const std::shared_ptr<const Journal>& journal, bool again);
    // A reading again found what the journal last brought holds.
    void unchanged();

private:
    struct Reading;

    void start(bool again);
    void finish(const std::shared_ptr<Reading>& reading);
    void poll();
    void abandon();
    void watch(const QStringList& folders);

    QStringList paths_;
    // The journal last brought: a reading again reads only what changed since. Not read by any
    // thread but a reading's of it, so that what only the loader keeps (the files still to be
    // read again to be sure) can change in it between readings.
    std::shared_ptr<Journal> current_;
    QStringList folders_; // the folders among the paths last read
    QStringList watched_; // and the class folders in them, as last listed
    QStringList asked_;   // what the system's watch was last given
    bool watching_ = false;
    std::shared_ptr<Reading> reading_;
    QFutureWatcherBase* finished_ = nullptr;
    QTimer* poll_;
    QFileSystemWatcher* watcher_;
};
