#include "Journal.h"

#include "Cp1251.h"
#include "Names.h"
#include "Output.h"
#include "PoolTask.h"
#include "ResultsFormat.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isOptionDigit(QStringView text) {
    return text.size() == 1 && text[0] >= u'1' && text[0] <= u'4';
}

// The quiz's answers are single digits: one shared string for each keeps ten thousand pupils'
// tables small, and reading them allocates nothing.
const QString& optionText(int option) {
    static const std::array<QString, 4> digits = {QStringLiteral("1"), QStringLiteral("2"),
                                                  QStringLiteral("3"), QStringLiteral("4")};
    return digits[size_t(option - 1)];
}

QString shared(QStringView text) {
    return isOptionDigit(text) ? optionText(text[0].unicode() - u'0') : text.toString();
}

const QString& keyText(int k) {
    return optionText(QuestionAt(k).correct);
}

} // namespace

bool PupilResult::Right(int k) const {
    return answers[size_t(k - 1)] == keyText(k);
}

namespace {

bool allDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The answer and correct-answer columns of row k, or false when the line is not that row.
bool splitRow(int k, QStringView line, QString& answer, QString& correct) {
    static const std::array<QString, kQuestionCount> labels = [] {
        std::array<QString, kQuestionCount> made;
        for (int row = 1; row <= kQuestionCount; ++row)
            made[size_t(row - 1)] = ResultsRowLabel(row);
        return made;
    }();
    static const QString middle = ResultsRowMiddle();
    static const QString end = ResultsRowEnd();
    const QString& label = labels[size_t(k - 1)];
    if (line.size() < label.size() + middle.size() + end.size() || !line.startsWith(label) ||
        !line.endsWith(end))
        return false;
    const QStringView inner = line.sliced(label.size(), line.size() - label.size() - end.size());
    // An edited box could hold the middle too; the first one found splits the row.
    const qsizetype at = inner.indexOf(middle);
    if (at < 0)
        return false;
    answer = shared(inner.first(at));
    correct = shared(inner.sliced(at + middle.size()));
    return true;
}

// What the columns and the percentage say about editing before the file was saved.
QStringList remarksOn(const PupilResult& p) {
    QStringList remarks;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QString& answer = p.answers[size_t(k - 1)];
        const QString& shown = p.keyShown[size_t(k - 1)];
        const QString& key = keyText(k);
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

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// How a file came to be in the encoding it is in, when not as the quiz wrote it.
enum class Resaved { No, Utf8, Utf16 };

// The text of the bytes: UTF-16 after its byte-order mark (Notepad's "Unicode"), UTF-8 when
// they are that (a text editor's re-save, with or without a byte-order mark), else
// Windows-1251 as the quiz writes. A results file always holds "№", which in Windows-1251 is
// a byte that UTF-8 never has alone, so the two cannot be confused.
QString decodeResults(const QByteArray& bytes, Resaved& resaved) {
    QByteArrayView body(bytes);
    const bool le = body.startsWith("\xFF\xFE");
    if (le || body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        QString text = decoder.decode(body.sliced(2));
        if (!decoder.hasError()) {
            resaved = Resaved::Utf16;
            return text;
        }
    }
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom)
        body = body.sliced(3);
    // The heading's " №" as the quiz writes it: a blank, then a byte UTF-8 never has there.
    const bool windows1251 = !bom && body.contains(QByteArrayView(" \xB9"));
    const bool plainAscii = std::all_of(
        body.begin(), body.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    if (!windows1251 && (bom || !plainAscii)) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(body);
        if (!decoder.hasError()) {
            resaved = Resaved::Utf8;
            return text;
        }
    }
    resaved = Resaved::No;
    return cp1251::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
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
    Resaved resaved = Resaved::No;
    QString text = decodeResults(bytes, resaved);
    // A NUL would end a name wherever it goes as a C string (the workbook's library takes
    // those): it is shown as the replacement character, and said.
    const bool nul = text.contains(QChar(0));
    if (nul)
        text.replace(QChar(0), QChar::ReplacementCharacter);
    // Lines end in CR LF as written, or LF once a copy has passed through other hands; the last
    // line end may be missing. Blanks after a line's end and blank lines after the last are
    // what an editor leaves: read past, and named.
    QList<QStringView> lines = QStringView(text).split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    bool trailingBlanks = false;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView& line = lines[n];
        if (n + 1 < lines.size() || text.endsWith(u'\n'))
            if (line.endsWith(u'\r'))
                line.chop(1);
        qsizetype end = line.size();
        while (end > 0 && isBlank(line[end - 1]))
            --end;
        if (end < line.size()) {
            trailingBlanks = true;
            line.truncate(end);
        }
    }
    bool blankLinesAfter = false;
    while (lines.size() > kResultsLineCount && lines.back().isEmpty()) {
        lines.removeLast();
        blankLinesAfter = true;
    }
    PupilResult& p = out.pupil;
    if (!lines.isEmpty() && lines.front().endsWith(ResultsHeaderEnd()))
        p.pupil = lines.front().chopped(ResultsHeaderEnd().size()).toString();
    if (lines.size() != kResultsLineCount)
        return notResults(
            QStringLiteral("строк %1, а не %2").arg(lines.size()).arg(kResultsLineCount));
    auto line = [&lines](int n) { return lines[n - 1]; };

    if (!line(1).endsWith(ResultsHeaderEnd()))
        return notResults(QStringLiteral("строка 1 не кончается словом «класс»"));
    p.schoolClass = SchoolClassOf(p.pupil);
    if (!line(2).isEmpty())
        return notResults(QStringLiteral("строка 2 не пустая"));
    static const QString dashes = ResultsDashLine();
    for (int n : {3, 5, kResultsLineCount - 1})
        if (line(n) != dashes)
            return notResults(QStringLiteral("строка %1 — не черта таблицы").arg(n));
    if (line(4) != ResultsHeading())
        return notResults(QStringLiteral("строка 4 — не заголовок таблицы"));
    for (int k = 1; k <= kQuestionCount; ++k) {
        const int n = kResultsFirstRowLine + k - 1;
        QString& answer = p.answers[size_t(k - 1)];
        QString& key = p.keyShown[size_t(k - 1)];
        if (!splitRow(k, line(n), answer, key))
            return notResults(QStringLiteral("строка %1 — не строка вопроса А%2").arg(n).arg(k));
    }
    const QStringView last = line(kResultsLineCount);
    const qsizetype digitsFrom = ResultsPercentStart().size();
    if (last.startsWith(ResultsPercentStart()) && last.endsWith(u'%'))
        p.percentInFile = last.sliced(digitsFrom, last.size() - digitsFrom - 1).toString();
    if (!allDigits(p.percentInFile))
        return notResults(
            QStringLiteral("строка %1 — не процент выполнения").arg(kResultsLineCount));

    for (int k = 1; k <= kQuestionCount; ++k)
        p.correct += p.Right(k) ? 1 : 0;
    p.percent = PercentOf(p.correct);
    if (resaved != Resaved::No)
        p.remarks << (resaved == Resaved::Utf8 ? QStringLiteral("сохранён заново в UTF-8")
                                               : QStringLiteral("сохранён заново в UTF-16"));
    if (nul)
        p.remarks << QStringLiteral("нулевой байт показан как «\uFFFD»");
    if (trailingBlanks)
        p.remarks << QStringLiteral("пробелы в конце строк");
    if (blankLinesAfter)
        p.remarks << QStringLiteral("пустые строки в конце файла");
    p.remarks << remarksOn(p);
    return out;
}

QString SchoolClassOf(const QString& pupil) {
    const qsizetype lastBlank = pupil.lastIndexOf(u' ');
    if (lastBlank < 0)
        return {};
    const QString last = pupil.mid(lastBlank + 1);
    // From -1 lastIndexOf would search from the end again.
    const qsizetype before = lastBlank > 0 ? pupil.lastIndexOf(u' ', lastBlank - 1) : -1;
    const QString previous = pupil.mid(before + 1, lastBlank - before - 1);
    bool number = false;
    const int grade = previous.toInt(&number);
    if (!last.isEmpty() && number && allDigits(previous) && grade >= 1 && grade <= 11)
        return previous + u' ' + last;
    return last;
}

QString SystemErrorText(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинный путь");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок в пути");
    case EROFS:
        return QStringLiteral("диск только для чтения");
    case ENOSPC:
        return QStringLiteral("нет места на диске");
    case EDQUOT:
        return QStringLiteral("превышена квота диска");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("слишком много открытых файлов");
    case ENOMEM:
        return QStringLiteral("не хватает памяти");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("нет такого устройства");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case EFBIG:
        return QStringLiteral("файл слишком большой");
    case EPIPE:
        return QStringLiteral("канал закрыт читающей стороной");
    case ESTALE:
        return QStringLiteral("файл на сетевом диске больше недоступен");
    case ETIMEDOUT:
        return QStringLiteral("истекло время ожидания");
    default:
        return QStringLiteral("системная ошибка %1").arg(code);
    }
}

namespace {

QString fileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

FileIdentity identityOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

FileStamp stampOf(const struct stat& st) {
    return {identityOf(st), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A file to read: named by the user (read and, if need be, listed whatever its name, a link
// followed) or met in a folder; its stamp as found, when it could be looked at.
struct Candidate {
    QString path;
    bool named;
    std::optional<FileStamp> stamp = {};
    bool outputNamed = false; // met in a folder under a name of the journal's outputs
};

// The bytes of a file up to the cap, or why not. Never blocks on a pipe or device.
// The file's time comes from the same fstat: no second trip to a file server.
// error is the system's code when that is why.
bool readCapped(const Candidate& c, QByteArray& bytes, QString& reason, bool& listed,
                QDateTime& modified, std::optional<FileStamp>& stamp, int& error) {
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!c.named)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(c.path).constData(), flags);
    listed = true; // what cannot be opened or read is listed, whatever its name
    if (fd < 0) {
        const int code = error = errno;
        reason = code == ELOOP && !c.named ? QStringLiteral("символическая ссылка, не открывается")
                 : code == ENOENT && !c.named
                     ? QStringLiteral("исчез, пока папка читалась")
                     : QStringLiteral("не открывается: ") + SystemErrorText(code);
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        reason = QStringLiteral("не читается: ") + SystemErrorText(error);
    } else if (S_ISDIR(st.st_mode)) {
        reason = QStringLiteral("папка, а не файл");
    } else if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("не обычный файл");
        listed = c.named || NamedLikeResults(fileName(c.path));
    } else if (st.st_size > kMaxResultsFileSize) {
        reason = QStringLiteral("больше 64 КБ, не читается");
        listed = c.named || NamedLikeResults(fileName(c.path));
    } else {
        stamp = stampOf(st);
        modified = QDateTime::fromMSecsSinceEpoch(stamp->modifiedNs / 1000000);
        bytes.resize(kMaxResultsFileSize + 1);
        qsizetype got = 0;
        ok = true;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                reason = QStringLiteral("не читается: ") + SystemErrorText(error);
                stamp.reset(); // read again next time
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

// Walks a folder and the folders below it, one at a time (no depth limit but the system's
// path length), noting what it cannot enter.
// A file reached twice (named and in a folder named, or by two hard links) is read once, and
// a folder reached twice (named twice, through a link named, or by a mount of a folder inside
// itself, which would loop) is walked once: both are known by device and inode.
using Seen = std::set<std::pair<quint64, quint64>>;

// Whether an earlier reading had the folder or anything in it.
bool heldUnder(const Journal* earlier, const QString& folder) {
    if (!earlier)
        return false;
    if (earlier->folders.contains(folder))
        return true;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    auto under = [&prefix](const QString& path) { return path.startsWith(prefix); };
    return std::any_of(earlier->stamps.keyBegin(), earlier->stamps.keyEnd(), under) ||
           std::any_of(earlier->skipped.begin(), earlier->skipped.end(),
                       [&under](const SkippedFile& s) { return under(s.file); });
}

// A folder that an earlier reading had and that does not list now (its server down, or gone
// with the folder opened): what it held stands, and the trouble is said.
void unanswered(const QString& folder, int code, Journal& journal) {
    journal.unanswered.push_back({folder, true, SystemErrorText(code)});
}

bool firstVisit(const struct stat& st, Journal& journal, Seen& seen) {
    const FileIdentity id = identityOf(st);
    if (!seen.insert({id.device, id.inode}).second)
        return false;
    journal.examined.push_back(id);
    return true;
}

void walk(const QString& root, std::vector<Candidate>& found, Journal& journal, Seen& seen,
          const std::atomic_bool* cancel, const Journal* earlier) {
    std::vector<QString> pending = {root};
    while (!pending.empty() && !cancelled(cancel)) {
        const QString folder = pending.back();
        pending.pop_back();
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            const int code = errno;
            if (fd >= 0)
                ::close(fd);
            if (heldUnder(earlier, folder))
                unanswered(folder, code, journal);
            else
                journal.skipped.push_back(
                    {folder, QStringLiteral("папка не открывается: ") + SystemErrorText(code)});
            continue;
        }
        if (struct stat st{}; ::fstat(fd, &st) == 0 &&
                              !seen.insert({quint64(st.st_dev), quint64(st.st_ino)}).second) {
            ::closedir(dir);
            continue;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        std::vector<QString> below;
        for (;;) {
            if (cancelled(cancel))
                break;
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (const int code = errno; code != 0 && heldUnder(earlier, folder))
                    unanswered(folder, code, journal);
                else if (code != 0)
                    journal.skipped.push_back(
                        {folder,
                         QStringLiteral("папка прочитана не до конца: ") + SystemErrorText(code)});
                break;
            }
            if (entry->d_name[0] == '.')
                continue; // ".", "..", and what a file manager hides
            const QString path = prefix + QFile::decodeName(entry->d_name);
            if (entry->d_type == DT_DIR) {
                below.push_back(path);
                continue;
            }
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // One read before is tried as a file: the reading keeps what it gave if it
                // does not answer.
                if (errno != ENOENT && earlier && earlier->stamps.contains(path))
                    found.push_back({path, false});
                else
                    journal.skipped.push_back(
                        {path, QStringLiteral("не открывается: ") + SystemErrorText(errno)});
                continue;
            }
            const bool likeResults = NamedLikeResults(fileName(path));
            if (S_ISDIR(st.st_mode)) {
                below.push_back(path);
            } else if (S_ISREG(st.st_mode) && NamedLikeOutput(fileName(path))) {
                // An export beside the files is never a pupil's: not held as read, so that it
                // can be written again, and looked at only to list one that holds results.
                if (st.st_size <= kMaxResultsFileSize)
                    found.push_back({path, false, stampOf(st), true});
            } else if (S_ISREG(st.st_mode)) {
                if (firstVisit(st, journal, seen) &&
                    (st.st_size <= kMaxResultsFileSize || likeResults))
                    found.push_back({path, false, stampOf(st)});
            } else if (likeResults) {
                journal.skipped.push_back(
                    {path, S_ISLNK(st.st_mode)
                               ? QStringLiteral("символическая ссылка, не открывается")
                               : QStringLiteral("не обычный файл")});
            }
        }
        ::closedir(dir);
        // Depth first, in name order, so that progress moves through the folders as listed.
        std::sort(below.begin(), below.end(), std::greater<>());
        pending.insert(pending.end(), below.begin(), below.end());
    }
}

// What the paths stand for: the files to read, and what was skipped on the way. Files named
// come first, so that one also met in a folder keeps the name it was given.
std::vector<Candidate> gather(const QStringList& paths, Journal& journal,
                              const std::atomic_bool* cancel, const Journal* earlier) {
    std::vector<Candidate> found;
    Seen seen;
    for (const QString& path : paths) {
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(path);
        if (::stat(encoded.constData(), &st) != 0) {
            const int code = errno;
            struct stat link {};
            if (earlier && earlier->folders.contains(path))
                journal.folders << path; // the walk says it does not answer
            else if (code == ENOENT && ::lstat(encoded.constData(), &link) != 0)
                journal.skipped.push_back({path, QStringLiteral("нет такого файла или папки")});
            else
                found.push_back({path, true}); // the reading says why it fails
        } else if (S_ISDIR(st.st_mode)) {
            journal.folders << path;
        } else if (firstVisit(st, journal, seen)) {
            found.push_back({path, true, stampOf(st)});
        }
    }
    for (const QString& folder : journal.folders)
        walk(folder, found, journal, seen, cancel, earlier);
    return found;
}

} // namespace

bool NamedLikeResults(const QString& name) {
    if (name.startsWith(u'.'))
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return true;
    const QStringView suffix = QStringView(name).sliced(dot + 1);
    return suffix.compare(u"txt", Qt::CaseInsensitive) == 0 ||
           suffix.compare(u"text", Qt::CaseInsensitive) == 0;
}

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
    if (!readCapped(c, bytes, out.reason, out.listed, modified, out.stamp, error)) {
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
    out.listed = c.named || NamedLikeResults(fileName(c.path));
    if (!parsed.ok())
        out.skippedPupil = parsed.pupil.pupil;
    if (parsed.ok() && c.outputNamed) {
        out.reason = QStringLiteral("файл результатов, но с расширением .%1, как у таблиц и "
                                    "отчётов журнала: учеником не считается (переименуйте "
                                    "его в .txt)")
                         .arg(fileName(c.path).section(u'.', -1));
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
        while (!cancelled(cancel)) {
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
    const std::vector<Candidate> found = gather(paths, journal, cancel, earlier);
    Reading reading = readAll(found, before, progress, cancel);
    collect(found, std::move(reading), journal);
    keepUnlisted(earlier, journal);
    journal.cancelled = cancelled(cancel);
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

ClassSummary Summarize(const std::vector<const PupilResult*>& pupils) {
    ClassSummary summary;
    summary.files = int(pupils.size());
    if (pupils.empty())
        return summary;
    double percentSum = 0;
    QSet<QString> names;
    QSet<QString> classes;
    for (const PupilResult* p : pupils) {
        percentSum += p->percent;
        for (int k = 1; k <= kQuestionCount; ++k)
            summary.rightShare[size_t(k - 1)] += p->Right(k) ? 1 : 0;
        names.insert(CompareKey(p->pupil));
        classes.insert(CompareKey(p->schoolClass));
    }
    summary.pupils = int(names.size());
    summary.classes = int(classes.size());
    if (classes.size() == 1)
        summary.schoolClass = pupils.front()->schoolClass;
    for (double& share : summary.rightShare)
        share /= summary.files;
    summary.averagePercent = percentSum / summary.files;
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

QString CountText(const ClassSummary& summary) {
    return QStringLiteral("учеников: %1, файлов: %2").arg(summary.pupils).arg(summary.files);
}

QString FormatAverage(double percent) {
    return QString::number(percent, 'f', 1).replace(u'.', u',');
}

const std::vector<JournalColumn>& JournalColumnTable() {
    static const std::vector<JournalColumn> table = [] {
        auto number = [](int PupilResult::*field) {
            return [field](const PupilResult& p) -> std::optional<qint64> { return p.*field; };
        };
        std::vector<JournalColumn> columns = {
            {QStringLiteral("Файл"), [](const PupilResult& p) { return p.file; }, {}},
            {QStringLiteral("Ученик"), [](const PupilResult& p) { return p.pupil; }, {}},
            {QStringLiteral("Класс"), [](const PupilResult& p) { return p.schoolClass; }, {}},
            {QStringLiteral("Верно"),
             [](const PupilResult& p) { return QString::number(p.correct); },
             number(&PupilResult::correct)},
            {QStringLiteral("Процент"),
             [](const PupilResult& p) { return QString::number(p.percent); },
             number(&PupilResult::percent)},
            {QStringLiteral("Процент в файле"),
             [](const PupilResult& p) { return p.percentInFile; },
             [](const PupilResult& p) -> std::optional<qint64> {
                 bool ok = false;
                 const qint64 value = p.percentInFile.toLongLong(&ok);
                 return ok ? std::optional<qint64>(value) : std::nullopt;
             }},
            {QStringLiteral("Замечания"),
             [](const PupilResult& p) { return p.remarks.join(QStringLiteral("; ")); },
             {}},
        };
        for (int k = 1; k <= kQuestionCount; ++k)
            columns.push_back({QStringLiteral("А%1").arg(k),
                               [k](const PupilResult& p) { return p.answers[size_t(k - 1)]; },
                               {}});
        return columns;
    }();
    return table;
}

QStringList JournalColumns() {
    QStringList titles;
    for (const JournalColumn& column : JournalColumnTable())
        titles << column.title;
    return titles;
}

QStringList JournalRow(const PupilResult& p) {
    QStringList row;
    for (const JournalColumn& column : JournalColumnTable())
        row << column.text(p);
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

QByteArray CsvTable(const QList<QStringList>& rows) {
    QByteArray csv = "\xEF\xBB\xBF";
    for (const QStringList& row : rows)
        csv += csvLine(row);
    return csv;
}
