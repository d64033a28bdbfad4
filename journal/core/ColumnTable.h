#pragma once
// The journal's table over the analysis's lines, in the window and the CSV alike: its columns,
// and the CSV they make.
#include "QuestionBank.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct ClassAnalysis;
struct JournalLine;

// A column of the table: its title, a line's text under it and, for a column of numbers, the
// number to sort by (none: text).
struct JournalColumn {
    QString title;
    std::function<QString(const JournalLine&)> text;
    std::function<std::optional<qint64>(const JournalLine&)> number;
};
// Файл, Ученик, Класс, Верно, Процент, Процент в файле, Замечания, А1..А18, Оценка, Попыток,
// Время файла. A pupil on the class list without a file has a name, a class and remarks only;
// the name, the class and the remarks are the line's (the analysis adds to the file's remarks).
const std::vector<JournalColumn>& JournalColumnTable();
// The places of those columns.
enum JournalColumnIndex {
    kFileColumn,
    kPupilColumn,
    kClassColumn,
    kCorrectColumn,
    kPercentColumn,
    kPercentInFileColumn,
    kRemarksColumn,
    kFirstAnswerColumn,
    kMarkColumn = kFirstAnswerColumn + kQuestionCount,
    kAttemptsColumn,
    kFileTimeColumn
};
QStringList JournalColumns();
QStringList JournalRow(const JournalLine& line);

// The table as CSV: the lines in the order given, or the analysis's own order.
QByteArray AnalysisCsv(const std::vector<const JournalLine*>& lines);
QByteArray AnalysisCsv(const ClassAnalysis& analysis);

// Rows as a spreadsheet opens them: UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF
// line ends, a cell that would read as a formula behind an apostrophe.
QByteArray CsvTable(const QList<QStringList>& rows);
