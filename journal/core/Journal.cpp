#include "Journal.h"

#include "FolderWalk.h"
#include "Order.h"
#include "PoolTask.h"
#include "SystemError.h"

#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Files are read by a few threads at once. Over a network share each file costs several round
// trips to the server, and reading one after another leaves the link idle between them; the
// number is chosen for that latency, not for the processors.
constexpr int kReaders = 8;

// The readers of every reading, kept: room for readings left to end on their own (a load the
// window replaced, stuck on a file server that went away) beside the one under way.
class Readers : public QThreadPool {
public:
    Readers() {
        setMaxThreadCount(4 * kReaders);
        setExpiryTimeout(60000);
    }
};
Q_GLOBAL_STATIC(Readers, readers)

// One file's outcome: a pupil, or the reason it was skipped.
struct Outcome {
    bool read = false;  // false: not reached before a cancel
    bool pupil = false; // the file's pupil is in its slot of Reading::pupils
    QString reason;
    QString skippedPupil; // line 1's name of a file skipped, when it has one
    bool listed = true;   // a file that is no results file and not named like one is passed over
    std::optional<FileStamp> stamp;         // of a regular file read
    std::optional<UnsettledFile> unsettled; // read too lately to trust the stamp alone
    std::optional<Unanswered> unanswered;   // the earlier reading's outcome stands for this
};

// What the readers made: an outcome and a pupil's slot for each candidate, in their order. The
// pupils are read into place: ten thousand of them are not copied again.
struct Reading {
    std::vector<Outcome> outcomes;
    std::vector<PupilResult> pupils;
};

// A file that does not read as results yet changed this recently may still be being written.
constexpr qint64 kStillWritingNs = 2'000'000'000;
// A stamp trusted to show every change once it has stood this long: whole seconds over sshfs,
// two over a FAT disk.
constexpr qint64 kSettleNs = 2'000'000'000;

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What an earlier reading gave for each file, found by path.
struct EarlierReading {
    const Journal* journal = nullptr;
    QHash<QString, const PupilResult*> pupils;
    QHash<QString, const SkippedFile*> skipped;
    qint64 startNs = steadyNs(); // when this reading began

    explicit EarlierReading(const Journal* earlier) : journal(earlier) {
        if (!earlier)
            return;
        for (const PupilResult& p : earlier->pupils)
            pupils.insert(p.file, &p);
        for (const SkippedFile& s : earlier->skipped)
            skipped.insert(s.file, &s);
    }

    // The outcome of a file that was looked at before, as it was then.
    std::optional<Outcome> kept(const QString& path, PupilResult& pupil) const {
        if (!journal)
            return std::nullopt;
        const auto stamp = journal->stamps.constFind(path);
        if (stamp == journal->stamps.constEnd())
            return std::nullopt;
        Outcome out;
        out.read = true;
        out.stamp = *stamp;
        if (const PupilResult* p = pupils.value(path)) {
            pupil = *p;
            out.pupil = true;
        } else if (const SkippedFile* s = skipped.value(path)) {
            out.reason = s->reason;
            out.skippedPupil = s->pupil;
        } else { // looked at, not a results file, and not named like one
            out.listed = false;
            out.reason = QStringLiteral("не файл результатов");
        }
        return out;
    }

    // The outcome of the file as read before, if it has not changed since.
    std::optional<Outcome> unchanged(const Candidate& c, PupilResult& pupil) const {
        if (!journal || !c.stamp)
            return std::nullopt;
        const auto stamp = journal->stamps.constFind(c.path);
        if (stamp == journal->stamps.constEnd() || *stamp != *c.stamp)
            return std::nullopt;
        return kept(c.path, pupil);
    }

    const UnsettledFile* unsettled(const QString& path) const {
        if (!journal)
            return nullptr;
        const auto found = journal->unsettled.constFind(path);
        return found == journal->unsettled.constEnd() ? nullptr : &*found;
    }
};

std::atomic<ReadingHook> readingHook{nullptr};

// Whether the file's time is too near the clock's to trust (or ahead of it).
bool modifiedLately(const FileStamp& stamp) {
    return QDateTime::currentMSecsSinceEpoch() * 1000000 - stamp.modifiedNs < kSettleNs;
}

Outcome readOne(const Candidate& c, const EarlierReading& earlier, PupilResult& pupil) {
    if (const ReadingHook hook = readingHook)
        hook(c.path);
    const UnsettledFile* unsettled = earlier.unsettled(c.path);
    if (std::optional<Outcome> kept = earlier.unchanged(c, pupil)) {
        if (!unsettled)
            return std::move(*kept);
        pupil = {}; // read again, to compare
    }
    Outcome out;
    out.read = true;
    QByteArray bytes;
    QDateTime modified;
    int error = 0;
    if (!ReadCapped(c, bytes, out.reason, out.listed, modified, out.stamp, error)) {
        // Not answering, rather than gone or changed: what it gave before stands.
        if (error != 0 && error != ENOENT && error != ELOOP)
            if (std::optional<Outcome> kept = earlier.kept(c.path, pupil)) {
                kept->unanswered = Unanswered{c.path, false, SystemErrorText(error)};
                return std::move(*kept);
            }
        return out;
    }
    if (unsettled && unsettled->digest == qHash(bytes) && out.stamp &&
        out.stamp == earlier.journal->stamps.value(c.path)) {
        // The same bytes: unchanged, and trusted once the stamp has stood long enough.
        Outcome same = *earlier.kept(c.path, pupil);
        if (earlier.startNs - unsettled->readAtNs < kSettleNs)
            same.unsettled = *unsettled;
        return same;
    }
    ParsedResults parsed = ParseResults(bytes);
    out.reason = parsed.reason;
    out.listed = c.named || NamedLikeResults(FileNameOf(c.path));
    if (!parsed.ok())
        out.skippedPupil = parsed.pupil.pupil;
    if (parsed.ok() && c.outputNamed) {
        out.reason = QStringLiteral("файл результатов, но с расширением .%1, как у таблиц и "
                                    "отчётов журнала: учеником не считается (переименуйте "
                                    "его в .txt)")
                         .arg(FileNameOf(c.path).section(u'.', -1));
        out.listed = true;
    } else if (parsed.ok()) {
        pupil = std::move(parsed.pupil);
        pupil.file = c.path;
        pupil.modified = modified;
        out.pupil = true;
    } else if (earlier.journal && out.stamp &&
               QDateTime::currentMSecsSinceEpoch() * 1000000 - out.stamp->modifiedNs <
                   kStillWritingNs) {
        // Neither shown nor listed, and read again next time.
        out.listed = false;
        out.stamp.reset();
    }
    // A stamp new since the last reading, or a time near the clock's: a save within the same
    // tick of the file's time would not change the stamp.
    if (out.stamp && (earlier.journal || modifiedLately(*out.stamp)))
        out.unsettled = UnsettledFile{steadyNs(), qHash(bytes)};
    return out;
}

// Reads every candidate, several at a time: the calling thread and helpers from the pool.
// Progress and cancel are seen from the calling thread as in a plain loop.
Reading readAll(const std::vector<Candidate>& found, const EarlierReading& earlier,
                const std::function<void(int done, int total)>& progress,
                const std::atomic_bool* cancel) {
    const int total = int(found.size());
    Reading reading{std::vector<Outcome>(found.size()), std::vector<PupilResult>(found.size())};
    // Shared with the helpers: one that starts after the reading is over leaves at once.
    struct Helping {
        std::mutex mutex;
        std::condition_variable changed;
        bool over = false;
        int working = 0;
        int done = 0;
    };
    const auto helping = std::make_shared<Helping>();
    std::atomic_int next{0};
    int reported = 0;
    // Reads until nothing is left; the calling thread says the progress as it goes.
    auto readOn = [&](bool reports) {
        while (!Cancelled(cancel)) {
            const int i = next++;
            if (i >= total)
                break;
            reading.outcomes[size_t(i)] =
                readOne(found[size_t(i)], earlier, reading.pupils[size_t(i)]);
            std::unique_lock lock(helping->mutex);
            ++helping->done;
            helping->changed.notify_one();
            if (reports && progress) {
                reported = helping->done;
                lock.unlock();
                progress(reported, total);
            }
        }
    };
    for (int n = std::min(kReaders, total) - 1; n > 0; --n)
        readers->start(new PoolTask([helping, &readOn] {
            {
                const std::lock_guard lock(helping->mutex);
                if (helping->over)
                    return;
                ++helping->working;
            }
            readOn(false);
            const std::lock_guard lock(helping->mutex);
            --helping->working;
            helping->changed.notify_one();
        }));
    readOn(true);
    std::unique_lock lock(helping->mutex);
    helping->over = true;
    for (;;) {
        if (progress && helping->done > reported) {
            reported = helping->done;
            lock.unlock();
            progress(reported, total);
            lock.lock();
            continue;
        }
        if (helping->working == 0)
            break;
        helping->changed.wait(lock);
    }
    return reading;
}

// The reading into the journal, in the candidates' order: the pupils closed up where they
// were read.
void collect(const std::vector<Candidate>& found, Reading reading, Journal& journal) {
    journal.stamps.reserve(qsizetype(found.size()));
    std::vector<PupilResult>& pupils = reading.pupils;
    size_t kept = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        Outcome& out = reading.outcomes[i];
        if (!out.read)
            continue;
        if (out.stamp)
            journal.stamps.insert(found[i].path, *out.stamp);
        if (out.unsettled)
            journal.unsettled.insert(found[i].path, *out.unsettled);
        if (out.unanswered)
            journal.unanswered.push_back(std::move(*out.unanswered));
        if (out.pupil) {
            if (kept != i)
                pupils[kept] = std::move(pupils[i]);
            ++kept;
        } else if (out.listed)
            journal.skipped.push_back({found[i].path, out.reason, out.skippedPupil});
    }
    pupils.erase(pupils.begin() + std::ptrdiff_t(kept), pupils.end());
    journal.pupils = std::move(pupils);
}

// What the earlier reading had in the folders that did not list stands as it was: a server
// down or a folder gone empties no table.
void keepUnlisted(const Journal* earlier, Journal& journal) {
    QStringList folders;
    for (const Unanswered& u : journal.unanswered)
        if (u.folder)
            folders << (u.path.endsWith(u'/') ? u.path : u.path + u'/');
    if (!earlier || folders.isEmpty())
        return;
    auto under = [&folders](const QString& path) {
        return std::any_of(folders.begin(), folders.end(),
                           [&path](const QString& folder) { return path.startsWith(folder); });
    };
    QSet<QString> listed;
    for (const SkippedFile& s : journal.skipped)
        listed.insert(s.file);
    // What this reading found another way is its own.
    for (const PupilResult& p : earlier->pupils)
        if (under(p.file) && !journal.stamps.contains(p.file))
            journal.pupils.push_back(p);
    for (const SkippedFile& s : earlier->skipped)
        if (under(s.file) && !journal.stamps.contains(s.file) && !listed.contains(s.file))
            journal.skipped.push_back(s);
    for (auto it = earlier->stamps.cbegin(); it != earlier->stamps.cend(); ++it)
        if (under(it.key()) && !journal.stamps.contains(it.key())) {
            journal.stamps.insert(it.key(), it.value());
            journal.examined.push_back(it.value().identity);
        }
}

} // namespace

QThreadPool& ReadingPool() {
    return *readers;
}

Journal ReadJournal(const QStringList& paths,
                    const std::function<void(int done, int total)>& progress,
                    const std::atomic_bool* cancel, const Journal* earlier) {
    Journal journal;
    const EarlierReading before(earlier);
    const std::vector<Candidate> found = GatherCandidates(paths, journal, cancel, earlier);
    Reading reading = readAll(found, before, progress, cancel);
    collect(found, std::move(reading), journal);
    keepUnlisted(earlier, journal);
    journal.cancelled = Cancelled(cancel);
    SortJournal(journal.pupils);
    std::sort(journal.skipped.begin(), journal.skipped.end(),
              [](const SkippedFile& a, const SkippedFile& b) { return a.file < b.file; });
    std::sort(journal.unanswered.begin(), journal.unanswered.end(),
              [](const Unanswered& a, const Unanswered& b) { return a.path < b.path; });
    return journal;
}

void SetReadingHook(ReadingHook hook) {
    readingHook = hook;
}

bool SameReading(const Journal& a, const Journal& b) {
    auto sameSkipped = [](const SkippedFile& x, const SkippedFile& y) {
        return x.file == y.file && x.reason == y.reason;
    };
    for (auto it = b.unsettled.cbegin(); it != b.unsettled.cend(); ++it)
        if (const auto before = a.unsettled.constFind(it.key());
            before != a.unsettled.cend() && before->digest != it->digest)
            return false;
    return a.stamps == b.stamps && a.pupils.size() == b.pupils.size() &&
           std::equal(a.skipped.begin(), a.skipped.end(), b.skipped.begin(), b.skipped.end(),
                      sameSkipped) &&
           a.unanswered == b.unanswered;
}
