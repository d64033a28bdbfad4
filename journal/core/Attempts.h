#pragma once
// One pupil in several files: the files are that pupil's attempts, and one of them counts.
#include "Journal.h"

#include <optional>

enum class AttemptRule { Best, Last, First };

// "best", "last" or "first".
std::optional<AttemptRule> ParseAttemptRule(const QString& text);
QString AttemptRuleName(AttemptRule rule);

// The name on line 1 without the class: surname, first name and patronymic as typed.
QString PupilName(const PupilResult& result);
// Who wrote the file, compared as typed names are (CompareKey of name and class); empty for a
// file without a name, which is nobody's attempt but its own.
QString PupilKey(const PupilResult& result);

struct Attempts {
    std::vector<const PupilResult*> files; // oldest first, by modification time
    const PupilResult* counted = nullptr;
};

// The results grouped by pupil, in the order each pupil first appears in them. Best counts
// the most right answers (the later file of equals), Last and First go by modification time
// (then by path).
std::vector<Attempts> GroupAttempts(const std::vector<const PupilResult*>& results,
                                    AttemptRule rule);
