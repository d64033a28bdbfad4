/*
 * Groups result files by who wrote them and picks the one that counts for each pupil.
 * GroupAttempts gets each file's key from PupilKey, gathers files with equal keys, sorts each
 * group by age and then applies the rule. The groups hold pointers to the caller's results, so
 * those results must outlive them. Rule words are read by comparing with the words written, so the
 * spellings live in one place.
 */
#include "Attempts.h"

#include "Names.h"

#include <QHash>
#include <algorithm>
#include <climits>

std::optional<AttemptRule> ParseAttemptRule(const QString& text) {
    for (AttemptRule rule : {AttemptRule::Best, AttemptRule::Last, AttemptRule::First})
        if (text == AttemptRuleName(rule))
            return rule;
    return std::nullopt;
}

QString AttemptRuleName(AttemptRule rule) {
    switch (rule) {
    case AttemptRule::Last:
        return QStringLiteral("last");
    case AttemptRule::First:
        return QStringLiteral("first");
    case AttemptRule::Best:
        break;
    }
    return QStringLiteral("best");
}

QString PupilName(const PupilResult& result) {
    if (!result.schoolClass.isEmpty() && result.pupil.endsWith(result.schoolClass))
        return result.pupil.chopped(result.schoolClass.size());
    return result.pupil;
}

QString PupilKey(const PupilResult& result) {
    // The test is on the name without the class: files that hold only a class would otherwise
    // share a key and merge into one pupil.
    if (CompareKey(PupilName(result)).isEmpty())
        return {};
    return CompareKey(result.pupil);
}

namespace {

bool older(const PupilResult* a, const PupilResult* b) {
    // A file read without a time (none on record) counts as the oldest.
    const qint64 ta = a->modified.isValid() ? a->modified.toMSecsSinceEpoch() : LLONG_MIN;
    const qint64 tb = b->modified.isValid() ? b->modified.toMSecsSinceEpoch() : LLONG_MIN;
    if (ta != tb)
        return ta < tb;
    // Equal times fall back to the path, so the order of the input does not decide.
    return a->file < b->file;
}

} // namespace

std::vector<Attempts> GroupAttempts(const std::vector<const PupilResult*>& results,
                                    AttemptRule rule) {
    std::vector<Attempts> groups;
    QHash<QString, size_t> byKey;
    for (const PupilResult* result : results) {
        const QString key = PupilKey(*result);
        if (key.isEmpty()) {
            groups.push_back({{result}, nullptr});
            continue;
        }
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            // The size before the push is the new group's index; unlike a pointer, it stays good
            // when the vector grows.
            byKey.insert(key, groups.size());
            groups.push_back({{result}, nullptr});
        } else {
            groups[*found].files.push_back(result);
        }
    }
    for (Attempts& group : groups) {
        std::sort(group.files.begin(), group.files.end(), older);
        switch (rule) {
        case AttemptRule::First:
            group.counted = group.files.front();
            break;
        case AttemptRule::Last:
            group.counted = group.files.back();
            break;
        case AttemptRule::Best:
            // Oldest first: of equals, the latest stays.
            group.counted = group.files.front();
            // With 12, 15 and 15 right, oldest to newest, the third file ends up counted.
            for (const PupilResult* file : group.files)
                if (file->correct >= group.counted->correct)
                    group.counted = file;
            break;
        }
    }
    return groups;
}
