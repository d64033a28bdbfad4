#include "Journal.h"

#include "Cp1251.h"
#include "ResultsFormat.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

bool PupilResult::Right(int k) const {
    return answers[size_t(k - 1)] == QString::number(QuestionAt(k).correct);
}

namespace {

bool isOptionDigit(const QString& text) {
    return text.size() == 1 && text[0] >= u'1' && text[0] <= u'4';
}

bool allDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The answer and correct-answer columns of row k, or false when the line is not that row.
bool splitRow(int k, const QString& line, QString& answer, QString& correct) {
    const QString label = ResultsRowLabel(k);
    const QString middle = ResultsRowMiddle();
    const QString end = ResultsRowEnd();
    if (line.size() < label.size() + middle.size() + end.size() || !line.startsWith(label) ||
        !line.endsWith(end))
        return false;
    const QString inner = line.mid(label.size(), line.size() - label.size() - end.size());
    // An edited box could hold the middle too; the first one found splits the row.
    const qsizetype at = inner.indexOf(middle);
    if (at < 0)
        return false;
    answer = inner.left(at);
    correct = inner.mid(at + middle.size());
    return true;
}

// What the columns and the percentage say about editing before the file was saved.
QStringList remarksOn(const PupilResult& p) {
    QStringList remarks;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QString& answer = p.answers[size_t(k - 1)];
        const QString& shown = p.keyShown[size_t(k - 1)];
        const QString key = QString::number(QuestionAt(k).correct);
        // An unanswered question leaves both columns empty.
        if (shown != key && !(shown.isEmpty() && answer.isEmpty()))
            remarks << (shown.isEmpty() ? QStringLiteral("А%1: правильный ответ стёрт").arg(k)
                                        : QStringLiteral("А%1: правильный ответ «%2» вместо %3")
                                              .arg(QString::number(k), shown, key));
        if (!shown.isEmpty() && !isOptionDigit(answer))
            remarks << (answer.isEmpty() ? QStringLiteral("А%1: ответ стёрт").arg(k)
                                         : QStringLiteral("А%1: ответ «%2» — не цифра от 1 до 4")
                                               .arg(QString::number(k), answer));
    }
    if (p.percentInFile != QString::number(p.percent))
        remarks << QStringLiteral("процент в файле %1, по ответам %2")
                       .arg(p.percentInFile, QString::number(p.percent));
    return remarks;
}

} // namespace

ParsedResults ParseResults(const QByteArray& bytes) {
    ParsedResults out;
    auto notResults = [&out](const QString& why) {
        out.reason = QStringLiteral("не файл результатов: ") + why;
        return out;
    };
    if (bytes.isEmpty())
        return notResults(QStringLiteral("пустой"));
    // Lines end in CR LF as written, or LF once a copy has passed through other hands; the last
    // line end may be missing.
    const qsizetype breaks = bytes.count('\n');
    const qsizetype count = breaks + (bytes.endsWith('\n') ? 0 : 1);
    if (count != kResultsLineCount)
        return notResults(QStringLiteral("строк %1, а не %2").arg(count).arg(kResultsLineCount));
    QStringList lines;
    lines.reserve(kResultsLineCount);
    qsizetype from = 0;
    while (lines.size() < kResultsLineCount) {
        qsizetype to = bytes.indexOf('\n', from);
        if (to < 0)
            to = bytes.size();
        qsizetype end = to;
        if (to < bytes.size() && end > from && bytes[end - 1] == '\r')
            --end;
        lines << cp1251::decode(std::string(bytes.constData() + from, size_t(end - from)));
        from = to + 1;
    }
    auto line = [&lines](int n) -> const QString& { return lines[n - 1]; };

    PupilResult& p = out.pupil;
    if (!line(1).endsWith(ResultsHeaderEnd()))
        return notResults(QStringLiteral("строка 1 не кончается словом «класс»"));
    p.pupil = line(1).chopped(ResultsHeaderEnd().size());
    p.schoolClass = p.pupil.mid(p.pupil.lastIndexOf(u' ') + 1);
    if (!p.pupil.contains(u' '))
        p.schoolClass.clear();
    if (!line(2).isEmpty())
        return notResults(QStringLiteral("строка 2 не пустая"));
    for (int n : {3, 5, kResultsLineCount - 1})
        if (line(n) != ResultsDashLine())
            return notResults(QStringLiteral("строка %1 — не черта таблицы").arg(n));
    if (line(4) != ResultsHeading())
        return notResults(QStringLiteral("строка 4 — не заголовок таблицы"));
    for (int k = 1; k <= kQuestionCount; ++k) {
        const int n = kResultsFirstRowLine + k - 1;
        if (!splitRow(k, line(n), p.answers[size_t(k - 1)], p.keyShown[size_t(k - 1)]))
            return notResults(QStringLiteral("строка %1 — не строка вопроса А%2").arg(n).arg(k));
    }
    const QString& last = line(kResultsLineCount);
    const qsizetype digitsFrom = ResultsPercentStart().size();
    if (last.startsWith(ResultsPercentStart()) && last.endsWith(u'%'))
        p.percentInFile = last.mid(digitsFrom, last.size() - digitsFrom - 1);
    if (!allDigits(p.percentInFile))
        return notResults(
            QStringLiteral("строка %1 — не процент выполнения").arg(kResultsLineCount));

    for (int k = 1; k <= kQuestionCount; ++k)
        p.correct += p.Right(k) ? 1 : 0;
    p.percent = PercentOf(p.correct);
    p.remarks = remarksOn(p);
    return out;
}

namespace {

bool namedLikeResults(const QString& name) {
    return name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".text"), Qt::CaseInsensitive);
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file's bytes, or why it was not read. Never blocks on a pipe or device, and reads no
// more than the cap whatever the file claims.
bool readCapped(const QString& path, bool followLink, QByteArray& bytes, QString& reason) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        reason = errno == ELOOP && !followLink
                     ? QStringLiteral("символическая ссылка, не открывается")
                     : QStringLiteral("не открывается: ") + systemError(errno);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        reason = QStringLiteral("не читается: ") + systemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = QStringLiteral("папка, а не файл");
    } else if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("не обычный файл");
    } else if (st.st_size > kMaxResultsFileSize) {
        reason = QStringLiteral("больше 64 КБ, не читается");
    } else {
        bytes.resize(kMaxResultsFileSize + 1);
        qsizetype got = 0;
        ok = true;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = QStringLiteral("не читается: ") + systemError(errno);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.truncate(got);
        if (ok && got > kMaxResultsFileSize) {
            reason = QStringLiteral("больше 64 КБ, не читается");
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

struct Candidate {
    QString path;
    bool followLink; // named by the user, not met in a folder
};

// The results files a path stands for; links met in folders are noted as skipped.
void gather(const QString& path, std::vector<Candidate>& found, std::vector<SkippedFile>& skipped) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        skipped.push_back({path, QStringLiteral("нет такого файла или папки")});
        return;
    }
    if (!info.isDir()) {
        found.push_back({path, true});
        return;
    }
    std::vector<Candidate> inFolder;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo entryInfo = it.fileInfo();
        if (!namedLikeResults(entryInfo.fileName()))
            continue;
        if (entryInfo.isSymLink())
            skipped.push_back({entry, QStringLiteral("символическая ссылка, не открывается")});
        else if (!entryInfo.isDir())
            inFolder.push_back({entry, false});
    }
    std::sort(inFolder.begin(), inFolder.end(),
              [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
    found.insert(found.end(), inFolder.begin(), inFolder.end());
}

bool journalOrder(const PupilResult* a, const PupilResult* b) {
    if (const int byPupil = a->pupil.compare(b->pupil); byPupil != 0)
        return byPupil < 0;
    return a->file < b->file;
}

} // namespace

namespace {

// Files are read by a few threads at once. Over a network share each file costs several round
// trips to the server, and reading one after another leaves the link idle between them; the
// number is chosen for that latency, not for the processors.
constexpr int kReaders = 8;

// One file's outcome: a pupil, or the reason it was skipped.
struct Outcome {
    bool read = false; // false: not reached before a cancel
    PupilResult pupil;
    QString reason;
};

Outcome readOne(const Candidate& c) {
    Outcome out;
    out.read = true;
    QByteArray bytes;
    if (readCapped(c.path, c.followLink, bytes, out.reason)) {
        ParsedResults parsed = ParseResults(bytes);
        out.reason = parsed.reason;
        if (parsed.ok()) {
            out.pupil = std::move(parsed.pupil);
            out.pupil.file = c.path;
        }
    }
    return out;
}

// Reads every candidate, several at a time; progress and cancel are seen from the calling
// thread as in a plain loop. The outcomes stand in the candidates' order.
std::vector<Outcome> readAll(const std::vector<Candidate>& found,
                             const std::function<void(int done, int total)>& progress,
                             const std::atomic_bool* cancel) {
    const int total = int(found.size());
    std::vector<Outcome> outcomes(found.size());
    std::atomic_int next{0};
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    int working = std::min(kReaders, total);
    auto reader = [&] {
        while (!(cancel && *cancel)) {
            const int i = next++;
            if (i >= total)
                break;
            outcomes[size_t(i)] = readOne(found[size_t(i)]);
            const std::lock_guard lock(mutex);
            ++done;
            changed.notify_one();
        }
        const std::lock_guard lock(mutex);
        --working;
        changed.notify_one();
    };
    std::vector<std::thread> readers;
    for (int n = working; n > 0; --n)
        readers.emplace_back(reader);
    int reported = 0;
    std::unique_lock lock(mutex);
    while (working > 0 || reported < done) {
        changed.wait(lock, [&] { return done > reported || working == 0; });
        reported = done;
        if (progress && reported > 0) {
            lock.unlock();
            progress(reported, total);
            lock.lock();
        }
    }
    lock.unlock();
    for (std::thread& t : readers)
        t.join();
    return outcomes;
}

} // namespace

Journal ReadJournal(const QStringList& paths,
                    const std::function<void(int done, int total)>& progress,
                    const std::atomic_bool* cancel) {
    Journal journal;
    std::vector<Candidate> found;
    for (const QString& path : paths)
        gather(path, found, journal.skipped);
    std::vector<Outcome> outcomes = readAll(found, progress, cancel);
    for (size_t i = 0; i < found.size(); ++i) {
        Outcome& out = outcomes[i];
        if (!out.read)
            continue;
        if (out.reason.isEmpty())
            journal.pupils.push_back(std::move(out.pupil));
        else
            journal.skipped.push_back({found[i].path, out.reason});
    }
    std::sort(journal.pupils.begin(), journal.pupils.end(),
              [](const PupilResult& a, const PupilResult& b) { return journalOrder(&a, &b); });
    std::sort(journal.skipped.begin(), journal.skipped.end(),
              [](const SkippedFile& a, const SkippedFile& b) { return a.file < b.file; });
    return journal;
}

ClassSummary Summarize(const std::vector<const PupilResult*>& pupils) {
    ClassSummary summary;
    summary.pupils = int(pupils.size());
    if (pupils.empty())
        return summary;
    double percentSum = 0;
    for (const PupilResult* p : pupils) {
        percentSum += p->percent;
        for (int k = 1; k <= kQuestionCount; ++k)
            summary.rightShare[size_t(k - 1)] += p->Right(k) ? 1 : 0;
    }
    for (double& share : summary.rightShare)
        share /= summary.pupils;
    summary.averagePercent = percentSum / summary.pupils;
    const auto [lowest, highest] =
        std::minmax_element(summary.rightShare.begin(), summary.rightShare.end());
    if (*lowest < *highest)
        for (int k = 1; k <= kQuestionCount; ++k)
            if (summary.rightShare[size_t(k - 1)] == *lowest)
                summary.hardest.push_back(k);
    return summary;
}

ClassSummary Summarize(const std::vector<PupilResult>& pupils) {
    std::vector<const PupilResult*> all;
    for (const PupilResult& p : pupils)
        all.push_back(&p);
    return Summarize(all);
}

QString FormatAverage(double percent) {
    return QString::number(percent, 'f', 1).replace(u'.', u',');
}

QStringList JournalColumns() {
    QStringList columns = {QStringLiteral("Файл"),     QStringLiteral("Ученик"),
                           QStringLiteral("Класс"),    QStringLiteral("Верно"),
                           QStringLiteral("Процент"),  QStringLiteral("Процент в файле"),
                           QStringLiteral("Замечания")};
    for (int k = 1; k <= kQuestionCount; ++k)
        columns << QStringLiteral("А%1").arg(k);
    return columns;
}

QStringList JournalRow(const PupilResult& p) {
    QStringList row = {p.file,
                       p.pupil,
                       p.schoolClass,
                       QString::number(p.correct),
                       QString::number(p.percent),
                       p.percentInFile,
                       p.remarks.join(QStringLiteral("; "))};
    for (const QString& answer : p.answers)
        row << answer;
    return row;
}

namespace {

// A spreadsheet takes a cell that starts with one of these for a formula; an apostrophe in
// front keeps it text.
bool readsAsFormula(const QString& cell) {
    return !cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front());
}

QString csvCell(QString cell) {
    if (readsAsFormula(cell))
        cell.prepend(u'\'');
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\r') || cell.contains(u'\n'))
        cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return cell;
}

QByteArray csvLine(const QStringList& cells) {
    QStringList quoted;
    for (const QString& cell : cells)
        quoted << csvCell(cell);
    return quoted.join(u',').toUtf8() + "\r\n";
}

} // namespace

QByteArray JournalCsv(const std::vector<const PupilResult*>& pupils) {
    std::vector<const PupilResult*> ordered = pupils;
    std::sort(ordered.begin(), ordered.end(), journalOrder);
    QByteArray csv = "\xEF\xBB\xBF" + csvLine(JournalColumns());
    for (const PupilResult* p : ordered)
        csv += csvLine(JournalRow(*p));
    return csv;
}

QString SaveWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}
