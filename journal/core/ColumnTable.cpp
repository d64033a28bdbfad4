#include "ColumnTable.h"

const std::vector<JournalColumn>& JournalColumnTable() {
    static const std::vector<JournalColumn> table = [] {
        auto number = [](int PupilResult::*field) {
            return [field](const PupilResult& p) -> std::optional<qint64> { return p.*field; };
        };
        std::vector<JournalColumn> columns = {
            {QStringLiteral("Файл"), [](const PupilResult& p) { return p.file; }, {}},
            {QStringLiteral("Ученик"), [](const PupilResult& p) { return p.pupil; }, {}},
            {QStringLiteral("Класс"), [](const PupilResult& p) { return p.schoolClass; }, {}},
            {QStringLiteral("Верно"),
             [](const PupilResult& p) { return QString::number(p.correct); },
             number(&PupilResult::correct)},
            {QStringLiteral("Процент"),
             [](const PupilResult& p) { return QString::number(p.percent); },
             number(&PupilResult::percent)},
            {QStringLiteral("Процент в файле"),
             [](const PupilResult& p) { return p.percentInFile; },
             [](const PupilResult& p) -> std::optional<qint64> {
                 bool ok = false;
                 const qint64 value = p.percentInFile.toLongLong(&ok);
                 return ok ? std::optional<qint64>(value) : std::nullopt;
             }},
            {QStringLiteral("Замечания"),
             [](const PupilResult& p) { return p.remarks.join(QStringLiteral("; ")); },
             {}},
        };
        for (int k = 1; k <= kQuestionCount; ++k)
            columns.push_back({QStringLiteral("А%1").arg(k),
                               [k](const PupilResult& p) { return p.answers[size_t(k - 1)]; },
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

QStringList JournalRow(const PupilResult& p) {
    QStringList row;
    for (const JournalColumn& column : JournalColumnTable())
        row << column.text(p);
    return row;
}

namespace {

// A spreadsheet takes a cell that starts with one of these for a formula; an apostrophe in
// front keeps it text.
bool readsAsFormula(const QString& cell) {
    return !cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front());
}

QString csvCell(QString cell) {
    if (readsAsFormula(cell))
        cell.prepend(u'\'');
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
    QByteArray csv = "\xEF\xBB\xBF";
    for (const QStringList& row : rows)
        csv += csvLine(row);
    return csv;
}
