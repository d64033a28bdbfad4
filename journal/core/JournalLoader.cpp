#include "JournalLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A watched folder is looked at this often: a change shows within two seconds.
constexpr int kPollIntervalMs = 1000;

// Readings left behind and still reading, waited for when the application ends so that none
// outlives it.
std::atomic_int& leftRunning() {
    static std::atomic_int readings{0};
    return readings;
}

void waitForReadingsLeftRunning() {
    ReadingPool().waitForDone();
}

std::atomic<ReadingHook> listingHook{nullptr};

// The reading threads stay between readings, and glibc keeps what each freed for its next use:
// a reading again dropped (tens of megabytes for ten thousand files) is given back, or every
// thread's share of the heap would grow by one.
void giveBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The folders read and the class folders in them, where the quiz saves; a folder that did not
// answer is not listed again here (the next reading tries it).
QStringList watchedFolders(const Journal& journal, const std::atomic_bool& cancel) {
    QStringList folders = journal.folders;
    for (const QString& folder : journal.folders) {
        if (cancel)
            break;
        if (std::any_of(journal.unanswered.begin(), journal.unanswered.end(),
                        [&folder](const Unanswered& u) { return u.folder && u.path == folder; }))
            continue;
        if (const ReadingHook hook = listingHook)
            hook(folder);
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << QDir(folder).filePath(sub);
    }
    return folders;
}

} // namespace

// One reading, shared with the thread that reads: what it reads, and what it found.
struct JournalLoader::Reading {
    QStringList paths;
    bool again = false;
    std::shared_ptr<const Journal> earlier; // only what changed since is read
    std::atomic_int done{0};
    std::atomic_int total{0};
    std::atomic_bool cancel{false};
    // Found: a journal that differs from the earlier one, or only what the loader keeps of
    // one that does not.
    std::shared_ptr<Journal> journal;
    QHash<QString, UnsettledFile> unsettled;
    QStringList watched;
    QPromise<void> read; // finished when all of it is
    // Whether it still reads, and whether the loader has left it to end on its own.
    std::mutex mutex;
    bool running = true;
    bool abandoned = false;
};

JournalLoader::JournalLoader(QObject* parent)
    : QObject(parent), poll_(new QTimer(this)), watcher_(new QFileSystemWatcher(this)) {
    // Polling finds what notification cannot: a network or FUSE folder reports no other
    // machine's changes. Only the files' sizes and times are looked at unless they changed.
    poll_->setInterval(kPollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &JournalLoader::poll);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &JournalLoader::poll);
}

JournalLoader::~JournalLoader() {
    abandon();
}

int JournalLoader::LoadsLeftRunning() {
    return leftRunning();
}

void JournalLoader::SetListingHook(ReadingHook hook) {
    listingHook = hook;
}

int JournalLoader::Done() const {
    return reading_ ? reading_->done.load() : 0;
}

int JournalLoader::Total() const {
    return reading_ ? reading_->total.load() : 0;
}

bool JournalLoader::Watching() const {
    return watching_ && !folders_.isEmpty();
}

void JournalLoader::Load(const QStringList& paths) {
    abandon();
    paths_ = paths;
    // Of other paths: nothing to read again from, nor to watch until these are read.
    current_.reset();
    folders_.clear();
    watch({});
    start(false);
}

void JournalLoader::Reload() {
    if (!reading_ && !paths_.isEmpty())
        start(true);
}

void JournalLoader::poll() {
    if (Watching())
        Reload();
}

void JournalLoader::Cancel() {
    abandon();
}

void JournalLoader::SetWatching(bool watching) {
    watching_ = watching;
    watch(watched_);
    poll();
}

// The reading under way is cancelled and left to end on its own: a new load or the end of
// whatever shows it never waits for a file on a slow disk.
void JournalLoader::abandon() {
    if (!reading_)
        return;
    static const bool waitAtExit = (qAddPostRoutine(waitForReadingsLeftRunning), true);
    Q_UNUSED(waitAtExit);
    reading_->cancel = true;
    {
        const std::lock_guard lock(reading_->mutex);
        reading_->abandoned = true;
        if (reading_->running)
            ++leftRunning();
    }
    // It may still be reading the journal it reads again from, which is then never changed
    // here again.
    if (reading_->earlier)
        current_.reset();
    reading_.reset();
    if (finished_) {
        finished_->disconnect(this);
        finished_->deleteLater();
        finished_ = nullptr;
    }
}

void JournalLoader::start(bool again) {
    auto reading = std::make_shared<Reading>();
    reading->paths = paths_;
    reading->again = again;
    reading->earlier = current_;
    reading_ = reading;
    auto* finished = new QFutureWatcher<void>(this);
    finished_ = finished;
    // Each reading's end is matched to its own request: a replaced one is never reported.
    connect(finished, &QFutureWatcherBase::finished, this, [this, reading, finished] {
        finished->deleteLater();
        if (reading == reading_)
            finish(reading);
    });
    finished->setFuture(reading->read.future());
    // In the reading pool, whose threads stay between polls. The walk, the reading and the
    // listing for the watch are done there: a share slow to answer holds up the reading, not
    // what shows it.
    ReadingPool().start([reading] {
        reading->read.start();
        Journal journal = ReadJournal(
            reading->paths,
            [&reading = *reading](int done, int total) {
                reading.done = done;
                reading.total = total;
            },
            &reading->cancel, reading->earlier.get());
        // Compared here, and dropped here when nothing changed.
        if (reading->earlier && SameReading(*reading->earlier, journal)) {
            reading->unsettled = std::move(journal.unsettled);
            reading->watched = watchedFolders(*reading->earlier, reading->cancel);
            journal = {};
            giveBack();
        } else {
            reading->watched = watchedFolders(journal, reading->cancel);
            reading->journal = std::make_shared<Journal>(std::move(journal));
        }
        {
            const std::lock_guard lock(reading->mutex);
            reading->running = false;
            if (reading->abandoned)
                --leftRunning();
        }
        reading->read.finish();
    });
}

void JournalLoader::finish(const std::shared_ptr<Reading>& reading) {
    reading_.reset();
    finished_ = nullptr;
    if (!reading->journal) {
        // What is still to be read again to be sure, as this reading found it.
        current_->unsettled = std::move(reading->unsettled);
    } else {
        current_ = reading->journal;
        folders_ = current_->folders;
    }
    watch(reading->watched);
    if (reading->journal)
        Q_EMIT loaded(current_, reading->again);
    else
        Q_EMIT unchanged();
}

// The folders given are watched, when watching is asked for and there are any; the system's
// watch is changed only when they differ.
void JournalLoader::watch(const QStringList& folders) {
    watched_ = folders;
    const QStringList wanted = Watching() ? folders : QStringList();
    if (wanted != asked_) {
        asked_ = wanted;
        if (!watcher_->directories().isEmpty())
            watcher_->removePaths(watcher_->directories());
        if (!wanted.isEmpty())
            watcher_->addPaths(wanted);
    }
    if (!Watching())
        poll_->stop();
    else if (!poll_->isActive())
        poll_->start();
}
