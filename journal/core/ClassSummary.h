#pragma once
// A class at a glance: how many files and pupils, the share right of each question, the average.
#include "ResultsParser.h"

#include <QString>
#include <array>
#include <vector>

// The class at a glance.
struct ClassSummary {
    int files = 0;   // the results read (an analysis counts one a pupil in the shares and average)
    int pupils = 0;  // different pupils among them (copies of one file count once)
    int classes = 0; // different classes among them (CompareKey)
    QString schoolClass; // the class when all are of one class, as its first pupil typed it
    std::array<double, kQuestionCount> rightShare{}; // 0..1 per question
    double averagePercent = 0;                       // of the files' percentages
    std::vector<int> hardest; // questions (1..18) with the lowest share, unless all are equal
};
ClassSummary Summarize(const std::vector<const PupilResult*>& pupils);
ClassSummary Summarize(const std::vector<PupilResult>& pupils);

// "учеников: 11, файлов: 13".
QString CountText(const ClassSummary& summary);

// "61,5": a percentage with one decimal, as the window and the summary line show it.
QString FormatAverage(double percent);
