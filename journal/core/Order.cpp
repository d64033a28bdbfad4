#include "Order.h"

#include "Names.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <numeric>

QCollator RussianCollator() {
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setNumericMode(true);
    return collator;
}

bool RussianLess(const QString& a, const QString& b) {
    thread_local const QCollator collator = RussianCollator();
    return collator.compare(a, b) < 0;
}

namespace {

// An ASCII character as a name is ordered, looked up: the journal orders every pupil of every
// file it reads. The character in lower case, and what kind it is.
enum AsciiKind : char16_t { kOther, kBlank, kTwin, kLatin };
struct AsciiOrder {
    char16_t lower;
    AsciiKind kind;
};
constexpr std::array<AsciiOrder, 128> kAsciiOrder = [] {
    std::array<AsciiOrder, 128> table{};
    for (char16_t c = 0; c < 128; ++c) {
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        const bool letter = lower >= u'a' && lower <= u'z';
        table[c] = {lower, c == u' ' || (c >= u'\t' && c <= u'\r') ? kBlank
                           : !letter                               ? kOther
                           : CyrillicTwin(lower) != lower          ? kTwin
                                                                   : kLatin};
    }
    return table;
}();

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

qsizetype leadingDigits(QStringView text) {
    qsizetype n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n;
}

// Two numbers written in digits, by value.
int compareNumbers(QStringView a, QStringView b) {
    auto significant = [](QStringView digits) {
        while (digits.size() > 1 && digits.front() == u'0')
            digits = digits.sliced(1);
        return digits;
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// CompareSchoolClasses on the classes' CompareKeys.
int compareClassKeys(QStringView a, QStringView b) {
    if (a.isEmpty() || b.isEmpty())
        return int(a.isEmpty()) - int(b.isEmpty());
    const qsizetype da = leadingDigits(a);
    const qsizetype db = leadingDigits(b);
    if ((da > 0) != (db > 0))
        return da > 0 ? -1 : 1;
    if (const int byNumber = compareNumbers(a.first(da), b.first(db)); byNumber != 0)
        return byNumber;
    thread_local const QCollator collator = RussianCollator();
    if (const int byLetters = collator.compare(a.sliced(da), b.sliced(db)); byLetters != 0)
        return byLetters;
    return a.compare(b); // "07а" and "7а": apart, in a fixed order
}

// The longest number compared here; longer ones, and numbers written with a leading zero, go
// to the collator.
constexpr qsizetype kPlainDigits = 18;

// Whether a name as NameOrderText makes it holds only Cyrillic а–я, blanks, hyphens and
// numbers: the collator orders such names as comparePlainNames does. Not Windows' collator
// (Qt without ICU): it passes over hyphens, so there the collator orders every name, lest the
// two disagree within one sort.
bool isPlainName([[maybe_unused]] QStringView name) {
#ifdef Q_OS_WIN
    return false;
#else
    for (qsizetype i = 0; i < name.size();) {
        const QChar c = name[i];
        if (isDigit(c)) {
            const qsizetype run = leadingDigits(name.sliced(i));
            if ((c == u'0' && run > 1) || run > kPlainDigits)
                return false;
            i += run;
            continue;
        }
        if (!((c >= u'а' && c <= u'я') || c == u' ' || c == u'-'))
            return false;
        ++i;
    }
    return true;
#endif
}

// Blanks before hyphens before numbers before letters, letters in the alphabet's order (а–я
// stand in it in Unicode), numbers by value, a name before its own continuation: the
// collator's order on plain names, without its cost.
int comparePlainNames(QStringView a, QStringView b) {
    auto weight = [](QChar c) {
        return c == u' ' ? 1 : c == u'-' ? 2 : isDigit(c) ? 3 : 4 + (c.unicode() - u'а');
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j] && !isDigit(a[i])) {
            ++i;
            ++j;
            continue;
        }
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype ra = leadingDigits(a.sliced(i));
            const qsizetype rb = leadingDigits(b.sliced(j));
            if (const int byNumber = compareNumbers(a.sliced(i, ra), b.sliced(j, rb));
                byNumber != 0)
                return byNumber;
            i += ra;
            j += rb;
            continue;
        }
        if (const int wa = weight(a[i]), wb = weight(b[j]); wa != wb)
            return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    return int(i < a.size()) - int(j < b.size());
}

QString nameOfKey(const QString& key) {
    const qsizetype digits = leadingDigits(key);
    if (digits == 0)
        return {};
    const QStringView letters = QStringView(key).sliced(digits);
    if (!std::all_of(letters.begin(), letters.end(),
                     [](QChar c) { return c >= u'а' && c <= u'я'; }))
        return {};
    return key.first(digits) + letters.toString().toUpper();
}

} // namespace

namespace {

// NameOrderText written at to, which has room for name.size() characters; returns its end.
QChar* writeNameOrder(QStringView name, QChar* const begin) {
    QChar* to = begin;
    QChar* word = begin; // where the word being written starts
    bool twins = false;  // it has a Latin letter that looks Cyrillic
    bool latin = false;  // it has one that does not: a Latin word, left so
    auto endWord = [&] {
        if (twins && !latin)
            for (QChar* c = word; c != to; ++c)
                *c = QChar(CyrillicTwin(c->unicode()));
        twins = latin = false;
    };
    for (QChar c : name) {
        const char16_t u = c.unicode();
        char16_t lower;
        if (u < 0x80) {
            const AsciiOrder ascii = kAsciiOrder[u];
            if (ascii.kind == kBlank) {
                if (to != word) {
                    endWord();
                    *to++ = u' ';
                    word = to;
                }
                continue;
            }
            twins = twins || ascii.kind == kTwin;
            latin = latin || ascii.kind == kLatin;
            lower = ascii.lower;
        } else if (u >= u'А' && u <= u'Я') {
            lower = char16_t(u + (u'а' - u'А'));
        } else if ((u >= u'а' && u <= u'я')) {
            lower = u;
        } else if (u == u'Ё' || u == u'ё') {
            lower = u'е';
        } else if (c.isSpace()) {
            if (to != word) {
                endWord();
                *to++ = u' ';
                word = to;
            }
            continue;
        } else {
            lower = c.toLower().unicode();
        }
        *to++ = QChar(lower);
    }
    endWord();
    if (to != begin && to[-1] == u' ')
        --to;
    return to;
}

} // namespace

QString NameOrderText(QStringView name) {
    QString text(name.size(), Qt::Uninitialized);
    text.truncate(writeNameOrder(name, text.data()) - text.constData());
    return text;
}

int CompareSchoolClasses(QStringView a, QStringView b) {
    return compareClassKeys(CompareKey(a), CompareKey(b));
}

QString SchoolClassName(QStringView typed) {
    return nameOfKey(CompareKey(typed));
}

std::vector<NamedClass> SchoolClasses(const std::vector<const PupilResult*>& results) {
    // The spellings of each class counted; a run of files with one spelling, as the files come
    // class by class, is counted at its end.
    QHash<QString, QHash<QString, int>> spellings;
    const QString* run = nullptr;
    int length = 0;
    auto endRun = [&] {
        if (run)
            spellings[CompareKey(*run)][*run] += length;
    };
    for (const PupilResult* r : results) {
        if (run && *run == r->schoolClass) {
            ++length;
            continue;
        }
        endRun();
        run = &r->schoolClass;
        length = 1;
    }
    endRun();
    std::vector<NamedClass> classes;
    classes.reserve(size_t(spellings.size()));
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        QString name = nameOfKey(it.key());
        if (name.isEmpty() && !it.key().isEmpty()) {
            int most = 0;
            for (auto s = it->cbegin(); s != it->cend(); ++s)
                if (s.value() > most ||
                    (s.value() == most && (RussianLess(s.key(), name) ||
                                           (!RussianLess(name, s.key()) && s.key() < name)))) {
                    most = s.value();
                    name = s.key();
                }
        }
        classes.push_back({it.key(), name});
    }
    std::sort(classes.begin(), classes.end(), [](const NamedClass& a, const NamedClass& b) {
        return compareClassKeys(a.key, b.key) < 0;
    });
    return classes;
}

std::vector<NamedClass> SchoolClasses(const std::vector<PupilResult>& results) {
    std::vector<const PupilResult*> all;
    all.reserve(results.size());
    for (const PupilResult& r : results)
        all.push_back(&r);
    return SchoolClasses(all);
}

namespace {

// The place of each file's class in the school's order. A school has a few dozen classes at
// most, each typed a few ways: a file's class is found among the spellings met so far, most
// often the one before it, as files come folder by folder.
std::vector<int> classRanks(const std::vector<PupilResult>& pupils) {
    std::vector<QString> classKeys;
    std::vector<std::pair<QString, int>> spellings;
    QHash<QString, int> manySpellings; // when there are more than a school's
    constexpr size_t kFewSpellings = 64;
    std::vector<int> classOf(pupils.size());
    int last = -1;
    for (size_t i = 0; i < pupils.size(); ++i) {
        const QString& spelling = pupils[i].schoolClass;
        if (last >= 0 && spellings[size_t(last)].first == spelling) {
            classOf[i] = spellings[size_t(last)].second;
            continue;
        }
        last = -1;
        if (spellings.size() <= kFewSpellings) {
            for (size_t s = 0; s < spellings.size() && last < 0; ++s)
                if (spellings[s].first == spelling)
                    last = int(s);
        } else {
            last = manySpellings.value(spelling, -1);
        }
        if (last < 0) {
            const QString key = CompareKey(spelling);
            auto known = std::find(classKeys.begin(), classKeys.end(), key);
            if (known == classKeys.end())
                known = classKeys.insert(classKeys.end(), key);
            last = int(spellings.size());
            spellings.emplace_back(spelling, int(known - classKeys.begin()));
            if (spellings.size() > kFewSpellings)
                for (size_t s = manySpellings.size(); s < spellings.size(); ++s)
                    manySpellings.insert(spellings[s].first, int(s));
        }
        classOf[i] = spellings[size_t(last)].second;
    }
    std::vector<int> byClass(classKeys.size());
    std::iota(byClass.begin(), byClass.end(), 0);
    std::sort(byClass.begin(), byClass.end(), [&classKeys](int a, int b) {
        return compareClassKeys(classKeys[size_t(a)], classKeys[size_t(b)]) < 0;
    });
    std::vector<int> classRank(classKeys.size());
    for (size_t rank = 0; rank < byClass.size(); ++rank)
        classRank[size_t(byClass[rank])] = int(rank);

    std::vector<int> ranks(pupils.size());
    for (size_t i = 0; i < pupils.size(); ++i)
        ranks[i] = classRank[size_t(classOf[i])];
    return ranks;
}

// A pupil: the files of one PupilKey, placed by the least class and name among them, so that
// however they were typed they stand together. A file without a name is a pupil of its own.
struct Pupil {
    int classRank;
    QStringView name; // NameOrderText
    QStringView key;
    const QString* file; // the first met: between files without a name
};
struct Pupils {
    // The names and keys side by side, each in one buffer: ten thousand pupils cost two
    // allocations, and sorting them reads memory close together.
    QString names, keys;
    std::vector<Pupil> pupils;
    std::vector<int> ofFile; // each file's pupil
};

Pupils groupPupils(const std::vector<PupilResult>& files, const std::vector<int>& classRank) {
    Pupils out;
    qsizetype room = 0;
    for (const PupilResult& p : files)
        room += p.pupil.size();
    out.names = QString(room, Qt::Uninitialized);
    out.keys = QString(room, Qt::Uninitialized);
    QChar* nameTo = out.names.data();
    QChar* keyTo = out.keys.data();
    std::vector<Pupil>& groups = out.pupils;
    groups.reserve(files.size());
    out.ofFile.resize(files.size());
    QHash<QStringView, int> groupOfKey;
    groupOfKey.reserve(qsizetype(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const PupilResult& p = files[i];
        const int rank = classRank[i];
        QStringView typed = p.pupil; // PupilName, not copied
        if (!p.schoolClass.isEmpty() && typed.endsWith(p.schoolClass))
            typed.chop(p.schoolClass.size());
        QChar* const nameAt = nameTo;
        nameTo = writeNameOrder(typed, nameTo);
        const QStringView name(nameAt, nameTo - nameAt);
        // PupilKey: none when the name is empty.
        QStringView key;
        if (!name.isEmpty()) {
            QChar* const keyAt = keyTo;
            keyTo = WriteCompareKey(p.pupil, keyTo);
            key = QStringView(keyAt, keyTo - keyAt);
            const auto found = groupOfKey.constFind(key);
            if (found != groupOfKey.constEnd()) {
                keyTo = keyAt;
                Pupil& g = groups[size_t(*found)];
                g.classRank = std::min(g.classRank, rank);
                if (name < g.name)
                    g.name = name;
                else
                    nameTo = nameAt;
                out.ofFile[i] = *found;
                continue;
            }
            groupOfKey.insert(key, int(groups.size()));
        }
        out.ofFile[i] = int(groups.size());
        groups.push_back({rank, name, key, &p.file});
    }
    return out;
}

// Between files of one pupil, or pupils without a name: by path, as a Russian reader orders it.
bool fileLess(const QCollator& collator, const QString& a, const QString& b) {
    if (const int byFile = collator.compare(a, b); byFile != 0)
        return byFile < 0;
    return a < b;
}

// Each pupil's place in the order: by class, then by name. Most names are plain Cyrillic and
// compared here; the collator, far slower, takes the rest, by keys made once a pupil when there
// are many of them.
std::vector<int> placePupils(const std::vector<Pupil>& groups, const QCollator& collator) {
    std::vector<char> plain(groups.size());
    size_t others = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        plain[g] = isPlainName(groups[g].name);
        others += plain[g] ? 0 : 1;
    }
    std::vector<QCollatorSortKey> keys;
    if (others * 4 > groups.size()) {
        keys.reserve(groups.size());
        for (const Pupil& g : groups)
            keys.push_back(collator.sortKey(g.name.toString()));
    }
    // What the comparison reads of each pupil, side by side: sorting touches little memory.
    struct Ordered {
        int classRank;
        bool plain;
        int group;
        QStringView name;
    };
    std::vector<Ordered> byPupil;
    byPupil.reserve(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        byPupil.push_back({groups[g].classRank, plain[g] != 0, int(g), groups[g].name});
    // Stable: a merge, which never strays outside the range whatever the comparison says.
    std::stable_sort(byPupil.begin(), byPupil.end(), [&](const Ordered& a, const Ordered& b) {
        if (a.classRank != b.classRank)
            return a.classRank < b.classRank;
        const int byName = a.plain && b.plain ? comparePlainNames(a.name, b.name)
                           : keys.empty()     ? collator.compare(a.name, b.name)
                                          : keys[size_t(a.group)].compare(keys[size_t(b.group)]);
        if (byName != 0)
            return byName < 0;
        const Pupil& ga = groups[size_t(a.group)];
        const Pupil& gb = groups[size_t(b.group)];
        if (ga.key != gb.key)
            return ga.key < gb.key;
        return fileLess(collator, *ga.file, *gb.file);
    });
    std::vector<int> place(groups.size());
    for (size_t n = 0; n < byPupil.size(); ++n)
        place[size_t(byPupil[n].group)] = int(n);
    return place;
}

// Moves each file to its place: from[i] is the index of the file that goes to i. Each cycle of
// the order is followed, so that no second copy of ten thousand pupils is made.
void moveInto(std::vector<PupilResult>& pupils, std::vector<size_t>& from) {
    for (size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start)
            continue;
        PupilResult held = std::move(pupils[start]);
        size_t at = start;
        for (size_t next = from[at]; next != start; next = from[at]) {
            pupils[at] = std::move(pupils[next]);
            from[at] = at;
            at = next;
        }
        pupils[at] = std::move(held);
        from[at] = at;
    }
}

} // namespace

void SortJournal(std::vector<PupilResult>& pupils) {
    const QCollator collator = RussianCollator();
    const Pupils grouped = groupPupils(pupils, classRanks(pupils));
    const std::vector<int> place = placePupils(grouped.pupils, collator);
    const std::vector<int>& groupOf = grouped.ofFile;

    // The files by their pupil's place, counted into it; a pupil's files by path.
    std::vector<size_t> begins(grouped.pupils.size() + 1, 0);
    for (size_t i = 0; i < pupils.size(); ++i)
        ++begins[size_t(place[size_t(groupOf[i])]) + 1];
    std::partial_sum(begins.begin(), begins.end(), begins.begin());
    std::vector<size_t> from(pupils.size());
    {
        std::vector<size_t> next(begins.begin(), begins.end() - 1);
        for (size_t i = 0; i < pupils.size(); ++i)
            from[next[size_t(place[size_t(groupOf[i])])]++] = i;
    }
    for (size_t g = 0; g + 1 < begins.size(); ++g)
        if (begins[g + 1] - begins[g] > 1)
            std::stable_sort(from.begin() + std::ptrdiff_t(begins[g]),
                             from.begin() + std::ptrdiff_t(begins[g + 1]), [&](size_t a, size_t b) {
                                 return fileLess(collator, pupils[a].file, pupils[b].file);
                             });
    moveInto(pupils, from);
}
