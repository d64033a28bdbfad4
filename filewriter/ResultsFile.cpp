/*
 * Writes a ResultsSheet as a text file, one encoded line at a time, and turns the first failure
 * into an exception. The order of the calls is the file's layout: five lines of heading, 18 rows,
 * a dash line and the percentage, 25 in all. The percentage is written as given, not worked out
 * from the answers.
 */
#include "ResultsFile.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ResultsFormat.h"

void WriteResultsFile(const QString& path, const ResultsSheet& sheet, FileSystem& fs) {
    TTextFile file(fs);
    file.Rewrite(path);
    InOutCheck(file.IOResult());
    // When this throws, the destructor of file drops the unfinished temporary copy.
    auto writeLine = [&file](const QString& line) {
        file.WriteLine(cp1251::encode(line));
        InOutCheck(file.IOResult());
    };
    writeLine(ResultsHeader(sheet.surname, sheet.firstName, sheet.patronymic, sheet.schoolClass));
    writeLine(QString());
    writeLine(ResultsDashLine());
    writeLine(ResultsHeading());
    writeLine(ResultsDashLine());
    for (int k = 1; k <= kQuestionCount; ++k)
        writeLine(ResultsRow(k, sheet.answers[size_t(k - 1)], sheet.correct[size_t(k - 1)]));
    writeLine(ResultsDashLine());
    writeLine(ResultsPercentLine(sheet.percent));
    // The new text takes the earlier file's place only here, so the save has not succeeded until
    // this code is checked too.
    file.Close();
    // IOResult clears the error as it returns it, so the code is held for both checks below.
    const int code = file.IOResult();
    if (code != 0 && !file.KeptCopy().empty()) {
        // The earlier file went, or may have gone, in the failed swap: the pupil must know
        // and where the results are.
        const std::string& copy = file.KeptCopy();
        const std::string name = copy.substr(copy.rfind('/') + 1); // ".suvelar-XXXXXXXX.tmp"
        const QString what = file.FileGone() ? QStringLiteral("Прежнего файла больше нет")
                                             : QStringLiteral("Прежний файл мог пропасть");
        throw EInOutError(InOutErrorMessage(code) + ". " +
                              QStringLiteral("%1; результаты остались в файле %2 рядом с ним. "
                                             "Сохраните их ещё раз")
                                  .arg(what, QString::fromStdString(name))
                                  .toStdString(),
                          code);
    }
    InOutCheck(code);
}
