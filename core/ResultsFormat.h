#pragma once
// The results file's layout and the percentage rule, line by line as text (the file holds the
// lines in Windows-1251). The quiz writes by these, the journal reads by them.
#include <QString>

inline constexpr int kResultsLineCount = 25;
// Line of question 1's row (1-based); question k is on line k + 5.
inline constexpr int kResultsFirstRowLine = 6;

QString ResultsHeader(const QString& surname, const QString& firstName, const QString& patronymic,
                      const QString& schoolClass);
// What line 1 ends with, after the class.
QString ResultsHeaderEnd();
QString ResultsDashLine();
QString ResultsHeading();

// Row k (1..18) with the texts of the question's two boxes: label, answer, middle, correct,
// end, joined with nothing between them.
QString ResultsRow(int k, const QString& answer, const QString& correct);
QString ResultsRowLabel(int k);
QString ResultsRowMiddle();
QString ResultsRowEnd();

QString ResultsPercentLine(int percent);
// What line 25 holds before the number.
QString ResultsPercentStart();

// The completion percentage of a count of right answers out of 18: rounded to the nearest,
// halves to even (no count gives a half).
int PercentOf(int correctCount);
