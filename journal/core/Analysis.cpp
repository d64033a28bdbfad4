/*
 * Turns the results read, the class list and the skipped files into one analysis: table lines,
 * totals by class, marks, and the counts of missing and late work. Analyze narrows both inputs to
 * the class asked for, builds Classes from what is left, then walks the attempts pupil by pupil
 * and ticks off the list as it goes. Entries left unticked become the missing, unless
 * skippedOfPupils finds them a file that was skipped. Classes is shared by all these steps, and
 * the averages and the order of the classes are settled only after the last total is added. The
 * functions at the end turn the finished analysis, or a time, into text.
 */
#include "Analysis.h"

#include "Attempts.h"
#include "Names.h"
#include "Order.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Remarks shown in a line. kUnreadable and kNoFile exclude each other: a pupil on the list without
// a file read gets one or the other.
const QString kNoFile = QStringLiteral("не сдал");
const QString kUnreadable = QStringLiteral("файл не читается");
const QString kLate = QStringLiteral("изменён после конца урока");
const QString kOffRoster = QStringLiteral("нет в списке класса");
const QString kNotCounted = QStringLiteral("попытка не засчитана");

// The classes of the files and of the class list: each one's name, its place in the school's
// order, its totals. A class is found by its spelling, most often the one just asked for, as
// the files come class by class.
class Classes {
public:
    // Files go in before the list, so where both have a class the name made from the files stands
    // and the list adds only classes that no file has. Ranks are given last, once all the keys are
    // known.
    Classes(const std::vector<const PupilResult*>& results,
            const std::vector<RosterEntry>& roster) {
        QStringList keys;
        for (const NamedClass& c : SchoolClasses(results)) {
            byKey_.insert(c.key, {c.name});
            keys << c.key;
        }
        for (const RosterEntry& entry : roster) {
            const QString key = CompareKey(entry.schoolClass);
            if (byKey_.contains(key))
                continue;
            const QString name = SchoolClassName(entry.schoolClass);
            // An entry whose class yields no name keeps its own text, so that the line still shows
            // what the list says. Entries without a class share one nameless class.
            byKey_.insert(key, {name.isEmpty() ? entry.schoolClass : name});
            keys << key;
        }
        // The keys are sorted, not the names, so two spellings of one class cannot land in two
        // places.
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return CompareSchoolClasses(a, b) < 0;
        });
        for (qsizetype rank = 0; rank < keys.size(); ++rank)
            byKey_[keys[rank]].rank = int(rank);
    }

    struct Class {
        QString name;
        int rank = 0;
        // An index and not a pointer, because the vector grows as classes are met; -1 until the
        // first file or missing pupil of the class.
        int totals = -1; // in ClassAnalysis::classes, once made
    };
    Class& of(const QString& typed) {
        // The test of last_ matters for the first call: lastSpelling_ starts empty, so asking
        // first for a pupil without a class would otherwise look like a repeat and follow a null
        // pointer.
        if (!last_ || typed != lastSpelling_) {
            const auto found = byKey_.find(CompareKey(typed));
            last_ = found != byKey_.end() ? &*found : &unknown_;
            lastSpelling_ = typed;
        }
        return *last_;
    }
    // Makes the class's totals on first use, so a class with nothing to count gets no row. The
    // reference holds until the next call, which may grow the vector. Once analysis.classes is
    // sorted the stored indices no longer fit, so this must not be called after that.
    ClassTotals& totalsOf(const QString& typed, ClassAnalysis& analysis) {
        Class& c = of(typed);
        if (c.totals < 0) {
            c.totals = int(analysis.classes.size());
            analysis.classes.push_back({c.name, 0, 0, 0, 0, {}});
        }
        return analysis.classes[size_t(c.totals)];
    }

private:
    QHash<QString, Class> byKey_; // no class is added once made: last_ stays valid
    Class unknown_;               // none: every class asked for is one of the above
    Class* last_ = nullptr;
    QString lastSpelling_;
};

// The words of a file's name that may name its pupil: less .txt or .text, split at blanks,
// "_" and ".".
QStringList nameWords(const QString& path) {
    // Without a "/" lastIndexOf gives -1, and mid(0) keeps the whole path as the name.
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // The ending goes before the split, or "txt" would count as a word of the name. "Петров
    // П.П.txt" becomes "Петров П.П" and then the words "Петров", "П", "П".
    for (QLatin1StringView suffix : {QLatin1StringView(".txt"), QLatin1StringView(".text")})
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
    static const QRegularExpression split(QStringLiteral("[\\s_.]+"));
    return name.split(split, Qt::SkipEmptyParts);
}

// The files skipped that are each pupil's on the list: see Analyze. The list's keys are made
// once; a school's thousands of files are looked up, not compared with every name.
std::vector<std::vector<const SkippedFile*>>
skippedOfPupils(const std::vector<RosterEntry>& roster, const std::vector<SkippedFile>& skipped) {
    // One place for each roster entry, at the same index; an empty place means that no skipped
    // file was found for the pupil.
    std::vector<std::vector<const SkippedFile*>> found(roster.size());
    if (roster.empty() || skipped.empty())
        return found;
    QMultiHash<QString, size_t> byLine;    // as RosterMatches compares a file's line 1
    QMultiHash<QString, size_t> bySurname; // the name's words for a file's name
    std::vector<QStringList> names(roster.size());
    for (size_t i = 0; i < roster.size(); ++i) {
        const RosterEntry& entry = roster[i];
        byLine.insert(entry.schoolClass.isEmpty()
                          ? u'n' + CompareKey(entry.name)
                          : u'c' + CompareKey(entry.name + entry.schoolClass),
                      i);
        for (const QString& word : entry.name.split(u' ', Qt::SkipEmptyParts))
            names[i] << CompareKey(word);
        // The first word is taken for the surname. An entry with a blank name has none and cannot
        // be found by a file's name.
        if (!names[i].isEmpty())
            bySurname.insert(names[i].front(), i);
    }
    for (const SkippedFile& file : skipped) {
        std::vector<size_t> whose;
        if (!file.pupil.isEmpty()) {
            PupilResult named;
            named.pupil = file.pupil;
            named.schoolClass = SchoolClassOf(file.pupil);
            // Each entry is stored under one of the two kinds of key, so looking up both cannot
            // add it twice. Several entries may match, and then each of them gets the file.
            for (const QString& key :
                 {u'n' + CompareKey(PupilName(named)), u'c' + CompareKey(file.pupil)})
                for (auto at = byLine.constFind(key); at != byLine.constEnd() && at.key() == key;
                     ++at)
                    whose.push_back(*at);
        } else {
            QStringList words = nameWords(file.file);
            for (QString& word : words)
                word = CompareKey(word);
            // A file called just ".txt" leaves no words, and front() below needs one.
            if (words.isEmpty())
                continue;
            // Equal keys lie side by side in a QMultiHash, so the walk ends at the first other
            // key.
            for (auto at = bySurname.constFind(words.front());
                 at != bySurname.constEnd() && at.key() == words.front(); ++at) {
                const QStringList& name = names[*at];
                bool fits = words.size() <= name.size();
                // Starts at 1, as the lookup has already matched the surname. For "Петров П.П" and
                // a listed "Петров Пётр Павлович" each "П" is one letter long and begins the word
                // in its place, so the file fits; "Петров И" does not. A file name with more words
                // than the listed name never fits.
                for (qsizetype w = 1; fits && w < words.size(); ++w)
                    fits = words[w] == name[w] ||
                           (words[w].size() == 1 && name[w].startsWith(words[w]));
                if (fits)
                    whose.push_back(*at);
            }
            if (whose.size() > 1)
                continue; // a surname that several pupils share says nothing
        }
        // These point into the caller's skipped files and are good only as long as that vector is
        // unchanged.
        for (size_t i : whose)
            found[i].push_back(&file);
    }
    return found;
}

} // namespace

// The results are not copied: lines and counted keep pointers to them, so they must outlive the
// analysis. Skipped files are needed only during the call, as their names and reasons go into the
// remarks as text.
ClassAnalysis Analyze(const std::vector<const PupilResult*>& all, const AnalysisSettings& settings,
                      const std::vector<SkippedFile>& skipped) {
    // The key is made once for all the comparisons. Whether a class was asked for is told by the
    // optional and not by an empty text, since an empty class is itself a choice.
    const std::optional<QString> onlyClass =
        settings.onlyClass ? std::optional<QString>(CompareKey(*settings.onlyClass)) : std::nullopt;
    auto inClass = [&onlyClass](const QString& schoolClass) {
        return !onlyClass || CompareKey(schoolClass) == *onlyClass;
    };
    std::vector<const PupilResult*> results;
    for (const PupilResult* r : all)
        if (inClass(r->schoolClass))
            results.push_back(r);
    // An entry without a class stays whichever class is asked for, as nothing in it says that it
    // belongs elsewhere. The entries are copied, and from here on indices mean this narrowed list,
    // not settings.roster.
    std::vector<RosterEntry> roster;
    if (settings.roster)
        for (const RosterEntry& entry : *settings.roster)
            if (entry.schoolClass.isEmpty() || inClass(entry.schoolClass))
                roster.push_back(entry);

    // Built from the same narrowed results and list that are used below, so the classes asked for
    // later are known to it.
    Classes classes(results, roster);
    ClassAnalysis analysis;
    analysis.files = int(results.size());
    std::vector<bool> handedIn(roster.size(), false);
    // Also ticks the entries it matches, which is what the missing are worked out from. It does
    // not stop at the first match: a pupil listed twice, or once with a class and once without, is
    // ticked in both places.
    auto onRoster = [&](const PupilResult& r) {
        bool found = false;
        for (size_t i = 0; i < roster.size(); ++i)
            if (RosterMatches(roster[i], r))
                found = handedIn[i] = true;
        return found;
    };

    int pupilIndex = 0;
    for (const Attempts& group : GroupAttempts(results, settings.attempts)) {
        // Without a list nobody is off it. With one, onRoster must run for every group, or a pupil
        // who handed in work would be listed as missing. The counted file alone stands for the
        // pupil.
        const bool offRoster = settings.roster && !onRoster(*group.counted);
        for (const PupilResult* file : group.files) {
            const Classes::Class& schoolClass = classes.of(file->schoolClass);
            const bool counted = file == group.counted;
            // A file changed exactly at the end of the lesson is in time. When either time is
            // unknown the file is not called late.
            const bool late = settings.lessonEnd.isValid() && file->modified.isValid() &&
                              file->modified > settings.lessonEnd;
            // Counts files, not pupils: two late attempts of one pupil make 2, even if neither has
            // a line.
            analysis.late += late ? 1 : 0;
            if (file->modified.isValid()) {
                if (!analysis.firstModified.isValid() || file->modified < analysis.firstModified)
                    analysis.firstModified = file->modified;
                if (!analysis.lastModified.isValid() || file->modified > analysis.lastModified)
                    analysis.lastModified = file->modified;
            }
            // Taken by each file's own class, and before lines are left out, so files includes the
            // attempts that do not count.
            ClassTotals& totals = classes.totalsOf(file->schoolClass, analysis);
            ++totals.files;
            if (counted) {
                analysis.counted.push_back(file);
                ++totals.pupils;
                // A plain sum for now; it is divided by the number of pupils after the missing are
                // done.
                totals.averagePercent += file->percent;
                totals.marks.add(MarkOf(file->percent, settings.marks));
                analysis.marks.add(MarkOf(file->percent, settings.marks));
                analysis.offRoster += offRoster ? 1 : 0;
            }
            // Stands after the totals, so everyAttempt changes which lines are shown and no
            // number.
            if (!counted && !settings.everyAttempt)
                continue;
            // The initializers must follow the order in which JournalLine declares its members.
            // The mark is the file's own, given to an attempt that does not count as well.
            JournalLine line{.result = file,
                             .pupil = file->pupil,
                             .schoolClass = schoolClass.name,
                             .mark = MarkOf(file->percent, settings.marks),
                             .attempts = int(group.files.size()),
                             .counted = counted,
                             .late = late,
                             .offRoster = offRoster,
                             .remarks = file->remarks,
                             .unreadable = false,
                             .name = {},
                             .pupilIndex = pupilIndex,
                             .classRank = schoolClass.rank};
            // The class goes by one name, so that a spreadsheet's filter finds all of it; the
            // file's own spelling stays in sight.
            if (file->schoolClass != schoolClass.name)
                line.remarks << QStringLiteral("класс в файле: ") + file->schoolClass;
            // Reached with everyAttempt alone, as otherwise such files were left out above.
            if (!counted)
                line.remarks << kNotCounted;
            if (late)
                line.remarks << kLate;
            if (offRoster)
                line.remarks << kOffRoster;
            analysis.lines.push_back(line);
        }
        // Moves on once a group, not once a file, so that a pupil's attempts share the number.
        ++pupilIndex;
    }
    // The missing as a school lists them: class by class, by name.
    const auto unread = skippedOfPupils(roster, skipped);
    // Holds indices, so that roster, handedIn and unread keep matching each other while the
    // missing are sorted. Without a list it stays empty.
    std::vector<size_t> missing;
    for (size_t i = 0; i < roster.size(); ++i)
        if (!handedIn[i])
            missing.push_back(i);
    const QCollator collator = RussianCollator();
    // The class's rank decides first and the name only within a class; entries equal in both keep
    // the order of the list.
    std::stable_sort(missing.begin(), missing.end(), [&](size_t a, size_t b) {
        const int ra = classes.of(roster[a].schoolClass).rank;
        const int rb = classes.of(roster[b].schoolClass).rank;
        if (ra != rb)
            return ra < rb;
        return collator.compare(NameOrderText(roster[a].name), NameOrderText(roster[b].name)) < 0;
    });
    for (size_t i : missing) {
        const Classes::Class& schoolClass = classes.of(roster[i].schoolClass);
        const QString pupil = roster[i].schoolClass.isEmpty()
                                  ? roster[i].name
                                  : roster[i].name + u' ' + roster[i].schoolClass;
        // The members not set here keep their defaults: a null result, mark 0, no attempts, not
        // counted.
        JournalLine line;
        line.pupil = pupil;
        line.schoolClass = schoolClass.name;
        line.name = roster[i].name;
        // Goes on from the last group's number, so a missing pupil never shares one with a pupil
        // who has a file.
        line.pupilIndex = pupilIndex++;
        line.classRank = schoolClass.rank;
        line.unreadable = !unread[i].empty();
        // One remark for each skipped file, with its name without the folders. The three texts go
        // to a single arg call, so a "%1" inside a file's name is not taken for a place to fill.
        for (const SkippedFile* file : unread[i])
            line.remarks << QStringLiteral("%1: %2 — %3")
                                .arg(kUnreadable, file->file.mid(file->file.lastIndexOf(u'/') + 1),
                                     file->reason);
        // A pupil is counted as unreadable or as missing, not as both, and the unreadable do not
        // enter the class's own missing.
        if (line.unreadable) {
            ++analysis.unreadable;
        } else {
            line.remarks << kNoFile;
            // Pupils listed without a class are counted here and in no class row, so the rows may
            // add up to less than this number.
            ++analysis.missing;
            if (!roster[i].schoolClass.isEmpty())
                ++classes.totalsOf(roster[i].schoolClass, analysis).missing;
        }
        analysis.lines.push_back(line);
    }
    // Turns the sums into means: 80 and 91 give 171, then 85.5. A class with missing pupils alone
    // has no counted file and stays at 0.
    for (ClassTotals& totals : analysis.classes)
        if (totals.pupils > 0)
            totals.averagePercent /= totals.pupils;
    // Must come after the last totalsOf, as sorting moves the rows away from their stored indices.
    // Only ranks are asked for here and below.
    std::stable_sort(analysis.classes.begin(), analysis.classes.end(),
                     [&classes](const ClassTotals& a, const ClassTotals& b) {
                         return classes.of(a.schoolClass).rank < classes.of(b.schoolClass).rank;
                     });
    // The summary and the items take the counted files alone, so a pupil with three attempts
    // weighs as much as one with a single attempt.
    analysis.summary = Summarize(analysis.counted);
    if (!analysis.summary.schoolClass.isEmpty())
        analysis.summary.schoolClass = classes.of(analysis.summary.schoolClass).name;
    // Each counted file is a pupil of its own, files without a name included; the files are
    // all that were read, the attempts that do not count too.
    analysis.summary.pupils = int(analysis.counted.size());
    // Replaces the count made by Summarize, which was given only the counted files.
    analysis.summary.files = analysis.files;
    analysis.items = AnalyzeItems(analysis.counted);
    return analysis;
}

// Tries each form in turn and takes the first that fits the whole text, so a time with seconds
// fails the form without them and goes on to the next. Text that fits none, a date without a time
// included, gives nullopt.
std::optional<QDateTime> ParseLessonEnd(const QString& text) {
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy HH:mm:ss")}) {
        // simplified() trims the ends and makes each run of blanks one space, as the forms expect.
        QDateTime time = QDateTime::fromString(text.simplified(), format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

// Converted to local time first, so a time held in UTC is shown by the same clock as the lesson's
// end.
QString FormatFileTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

// The order here is the order of ClassRow's cells; a column added to one must be added to the
// other at the same place.
QStringList ClassColumns() {
    return {QStringLiteral("Класс"),
            QStringLiteral("Учеников"),
            QStringLiteral("Файлов"),
            QStringLiteral("Не сдали"),
            QStringLiteral("Средний процент"),
            QStringLiteral("Средняя оценка"),
            QStringLiteral("«5»"),
            QStringLiteral("«4»"),
            QStringLiteral("«3»"),
            QStringLiteral("«2»")};
}

// Both averages are left blank when no pupil is counted, so that a class that handed in nothing
// does not look like one that scored 0.
QStringList ClassRow(const ClassTotals& t) {
    QStringList row = {t.schoolClass.isEmpty() ? QStringLiteral("(без класса)") : t.schoolClass,
                       QString::number(t.pupils),
                       QString::number(t.files),
                       QString::number(t.missing),
                       t.pupils > 0 ? FormatAverage(t.averagePercent) : QString(),
                       t.pupils > 0 ? FormatMarkAverage(t.marks.average()) : QString()};
    // Fills the last four columns, from «5» down to «2».
    for (int mark = 5; mark >= 2; --mark)
        row << QString::number(t.marks.of(mark));
    return row;
}

// The pupils counted here are those with a counted file; the missing and unreadable come on top of
// them and are not part of that number.
QString AnalysisSummaryLine(const ClassAnalysis& a) {
    QStringList parts = {QStringLiteral("Учеников: %1").arg(a.counted.size())};
    if (a.missing > 0)
        parts << QStringLiteral("не сдали: %1").arg(a.missing);
    if (a.unreadable > 0)
        parts << QStringLiteral("файл не читается: %1").arg(a.unreadable);
    if (a.offRoster > 0)
        parts << QStringLiteral("нет в списке: %1").arg(a.offRoster);
    // Each arg fills the lowest number still open, so the calls must stay in the order 5, 4, 3, 2.
    parts << QStringLiteral("оценки: «5» %1, «4» %2, «3» %3, «2» %4")
                 .arg(a.marks.of(5))
                 .arg(a.marks.of(4))
                 .arg(a.marks.of(3))
                 .arg(a.marks.of(2));
    // With no marks there is nothing to average, so the part is left out.
    if (a.marks.total() > 0)
        parts << QStringLiteral("средняя оценка %1").arg(FormatMarkAverage(a.marks.average()));
    if (a.late > 0)
        parts << QStringLiteral("файлов после конца урока: %1").arg(a.late);
    return parts.join(QStringLiteral(", "));
}

// Lists the classes as they stand in analysis.classes, which Analyze has sorted. A class known
// only through its missing pupils is named too; pupils without a class add nothing, and if there
// is no other the title is empty.
QString ClassesTitle(const ClassAnalysis& analysis) {
    QStringList names;
    for (const ClassTotals& t : analysis.classes)
        if (!t.schoolClass.isEmpty())
            names << t.schoolClass;
    if (names.isEmpty())
        return {};
    return (names.size() == 1 ? QStringLiteral("Класс ") : QStringLiteral("Классы ")) +
           names.join(QStringLiteral(", "));
}
