/*
 * Defines the journal's columns once and derives the titles, the rows and the CSV from that one
 * table. Each column carries functions that take a line and give its text and, for some, a number
 * to sort by. JournalRow runs a line through the text functions in table order, AnalysisCsv puts
 * the titles above such rows, and CsvTable escapes the cells and encodes the result. A new column
 * therefore reaches the titles, rows and CSV together.
 */
#include "ColumnTable.h"

#include "Analysis.h"

const std::vector<JournalColumn>& JournalColumnTable() {
    // Built on the first call and shared by all later ones, so callers may keep the reference.
    static const std::vector<JournalColumn> table = [] {
        // A number of the line's file, as text and to sort by; none without a file.
        auto fileNumber = [](int PupilResult::*field) {
            return [field](const JournalLine& line) -> std::optional<qint64> {
                return line.result ? std::optional<qint64>(line.result->*field) : std::nullopt;
            };
        };
        auto fileText = [](int PupilResult::*field) {
            return [field](const JournalLine& line) {
                return line.result ? QString::number(line.result->*field) : QString();
            };
        };
        // The order here must match JournalColumnIndex. Seven columns come before the answers, so
        // kFirstAnswerColumn is 7, and with 18 questions the mark stands at 25, the attempts at 26
        // and the file time at 27.
        std::vector<JournalColumn> columns = {
            {QStringLiteral("Файл"),
             [](const JournalLine& line) { return line.result ? line.result->file : QString(); },
             {}},
            {QStringLiteral("Ученик"), [](const JournalLine& line) { return line.pupil; }, {}},
            {QStringLiteral("Класс"), [](const JournalLine& line) { return line.schoolClass; }, {}},
            {QStringLiteral("Верно"), fileText(&PupilResult::correct),
             fileNumber(&PupilResult::correct)},
            {QStringLiteral("Процент"), fileText(&PupilResult::percent),
             fileNumber(&PupilResult::percent)},
            {QStringLiteral("Процент в файле"),
             [](const JournalLine& line) {
                 return line.result ? line.result->percentInFile : QString();
             },
             [](const JournalLine& line) -> std::optional<qint64> {
                 bool ok = false;
                 // Without a file ok stays false, and text that is not a whole number sets it to
                 // false; both give no number to sort by, while the column still shows the text as
                 // it is.
                 const qint64 value = line.result ? line.result->percentInFile.toLongLong(&ok) : 0;
                 return ok ? std::optional<qint64>(value) : std::nullopt;
             }},
            {QStringLiteral("Замечания"),
             [](const JournalLine& line) { return line.remarks.join(QStringLiteral("; ")); },
             {}},
        };
        for (int k = 1; k <= kQuestionCount; ++k)
            columns.push_back({QStringLiteral("А%1").arg(k),
                               [k](const JournalLine& line) {
                                   // k is captured by value because the function outlives the
                                   // loop. Questions count from 1 and the array from 0, so А1
                                   // reads answers[0].
                                   return line.result ? line.result->answers[size_t(k - 1)]
                                                      : QString();
                               },
                               {}});
        auto ifFile = [](int value, const JournalLine& line) {
            // A zero mark or attempt count, or a line without a file, has no number, so it is not
            // sorted as if it were 0.
            return line.result && value > 0 ? std::optional<qint64>(value) : std::nullopt;
        };
        columns.push_back({QStringLiteral("Оценка"),
                           [](const JournalLine& line) {
                               return line.mark > 0 ? QString::number(line.mark) : QString();
                           },
                           [ifFile](const JournalLine& line) { return ifFile(line.mark, line); }});
        columns.push_back(
            {QStringLiteral("Попыток"),
             [](const JournalLine& line) {
                 return line.result ? QString::number(line.attempts) : QString();
             },
             [ifFile](const JournalLine& line) { return ifFile(line.attempts, line); }});
        // "yyyy-MM-dd HH:mm:ss" sorts as text in the order of time.
        columns.push_back({QStringLiteral("Время файла"),
                           [](const JournalLine& line) {
                               return line.result ? FormatFileTime(line.result->modified)
                                                  : QString();
                           },
                           {}});
        return columns;
    }();
    return table;
}

QStringList JournalColumns() {
    QStringList titles;
    for (const JournalColumn& column : JournalColumnTable())
        titles << column.title;
    return titles;
}

QStringList JournalRow(const JournalLine& line) {
    QStringList row;
    for (const JournalColumn& column : JournalColumnTable())
        row << column.text(line);
    return row;
}

QByteArray AnalysisCsv(const std::vector<const JournalLine*>& lines) {
    QList<QStringList> rows = {JournalColumns()};
    for (const JournalLine* line : lines)
        rows << JournalRow(*line);
    // The titles went in as the first row, so an empty list of lines still gives a CSV with its
    // header.
    return CsvTable(rows);
}

QByteArray AnalysisCsv(const ClassAnalysis& analysis) {
    std::vector<const JournalLine*> lines;
    for (const JournalLine& line : analysis.lines)
        lines.push_back(&line);
    return AnalysisCsv(lines);
}

namespace {

// A spreadsheet takes a cell that starts with one of these for a formula; an apostrophe in
// front keeps it text.
bool readsAsFormula(const QString& cell) {
    // Only the first character matters: "-5" is taken for a formula, "5-3" is not.
    return !cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front());
}

QString csvCell(QString cell) {
    // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1,B2
    // becomes "'=A1,B2".
    if (readsAsFormula(cell))
        cell.prepend(u'\'');
    // Cells without a comma, quote or line break are left bare. In the others each inner quote is
    // doubled, so a "b" becomes "a ""b""".
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\r') || cell.contains(u'\n'))
        cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return cell;
}

QByteArray csvLine(const QStringList& cells) {
    QStringList quoted;
    for (const QString& cell : cells)
        quoted << csvCell(cell);
    return quoted.join(u',').toUtf8() + "\r\n";
}

} // namespace

QByteArray CsvTable(const QList<QStringList>& rows) {
    // The mark is written once, ahead of the first row; it tells a spreadsheet that the bytes are
    // UTF-8.
    QByteArray csv = "\xEF\xBB\xBF";
    for (const QStringList& row : rows)
        csv += csvLine(row);
    return csv;
}
