#pragma once
// Writing the results file: the 25 lines in Windows-1251 through the text file output, with a
// check after every step. The quiz saves through it from its results grid; it needs no window.
#include "QuestionBank.h"
#include "TextFile.h"

#include <QString>
#include <array>

// What a results file is made of, read at the moment of saving.
struct ResultsSheet {
    QString surname;
    QString firstName;
    QString patronymic;
    QString schoolClass;
    std::array<QString, kQuestionCount> answers; // question k's answer box at k - 1
    std::array<QString, kQuestionCount> correct; // question k's correct-answer box
    int percent = 0;
};

// Writes the file at path; a failure raises EInOutError and stops at once.
void WriteResultsFile(const QString& path, const ResultsSheet& sheet,
                      FileSystem& fs = SystemFileSystem());
