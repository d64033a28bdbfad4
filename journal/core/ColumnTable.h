#pragma once
// The journal's table, in the window and the CSV alike: its columns, and the CSV they make.
#include "ResultsParser.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// A column of the journal's table, in the window and the CSV alike: its title, a pupil's text
// under it as written, and for a column of numbers the number to sort by (none: text).
struct JournalColumn {
    QString title;
    std::function<QString(const PupilResult&)> text;
    std::function<std::optional<qint64>(const PupilResult&)> number;
};
// Файл, Ученик, Класс, Верно, Процент, Процент в файле, Замечания, А1..А18.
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
    kFirstAnswerColumn
};
QStringList JournalColumns();
QStringList JournalRow(const PupilResult& pupil);

// Rows as a spreadsheet opens them: UTF-8 with a byte-order mark, RFC 4180 quoting, CR LF
// line ends, a cell that would read as a formula behind an apostrophe.
QByteArray CsvTable(const QList<QStringList>& rows);
