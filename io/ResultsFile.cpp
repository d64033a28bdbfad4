/*
 * Writes a results sheet as a Windows-1251 text file: the header, a blank line, the table between
 * dash lines, the percentage. Rewrite, each written line and Close are followed by a check of
 * IOResult.
 */
#include "ResultsFile.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ResultsFormat.h"

void WriteResultsFile(const QString& path, const ResultsSheet& sheet, FileSystem& fs) {
    TTextFile file(fs);
    file.Rewrite(path);
    InOutCheck(file.IOResult());
    auto writeLine = [&file](const QString& line) {
        file.WriteLine(cp1251::encode(line));
        InOutCheck(file.IOResult());
    };
    writeLine(ResultsHeader(sheet.surname, sheet.firstName, sheet.patronymic, sheet.schoolClass));
    writeLine(QString());
    writeLine(ResultsDashLine());
    writeLine(ResultsHeading());
    writeLine(ResultsDashLine());
    // Questions count from 1, the arrays from 0.
    for (int k = 1; k <= kQuestionCount; ++k)
        writeLine(ResultsRow(k, sheet.answers[size_t(k - 1)], sheet.correct[size_t(k - 1)]));
    writeLine(ResultsDashLine());
    writeLine(ResultsPercentLine(sheet.percent));
    file.Close();
    InOutCheck(file.IOResult());
}
