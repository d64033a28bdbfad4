#pragma once
// What the journal's benchmarks share: a class folder far larger than any, written by the quiz's
// layout, and the figures printed beside the results.
#include <QString>
#include <vector>

// Writes that many pupils' results files into 30 subfolders of the folder, the same files on
// every run; false, said on standard error, when one cannot be written.
bool WriteClassFolder(const QString& folder, int files);

// The load average over the last minute, -1 when unknown.
double LoadAverage();

double Median(std::vector<double> values);
