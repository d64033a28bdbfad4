#pragma once
// School marks from percentages: 5, 4 and 3 from the thresholds the teacher sets, 2 below.
#include <QString>
#include <array>
#include <optional>

struct MarkThresholds {
    int five = 90;
    int four = 70;
    int three = 50;
    bool operator==(const MarkThresholds&) const = default;
};

// The mark (2..5) of a percentage.
int MarkOf(int percent, const MarkThresholds& thresholds);

// "90,70,50": three percentages from 0 to 100, each lower than the one before. Blanks around
// the numbers are allowed; anything else gives nothing and says why in error.
std::optional<MarkThresholds> ParseMarks(const QString& text, QString* error = nullptr);
QString FormatMarks(const MarkThresholds& thresholds);

// The thresholds the window remembers between runs, in the user's settings file; the defaults
// when none are stored or what is stored does not read.
MarkThresholds StoredMarks();
// Empty once stored; else the sentence saying they will not be remembered, and where. The
// file is replaced whole or not at all, and other settings in it are kept.
QString StoreMarks(const MarkThresholds& thresholds);

// How many pupils got each mark, [0] for 2 to [3] for 5, and their average.
struct MarkCounts {
    std::array<int, 4> count{};
    int total() const { return count[0] + count[1] + count[2] + count[3]; }
    int of(int mark) const { return count[size_t(mark - 2)]; }
    void add(int mark) { ++count[size_t(mark - 2)]; }
    double average() const;
};

// "4,2": a mark average with one decimal, as the journal shows averages.
QString FormatMarkAverage(double average);
