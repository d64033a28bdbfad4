#include "Workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

namespace {

// Excel keeps at most this many characters in a cell.
constexpr qsizetype kMaxCellText = 32767;
// Widths are fitted to the texts, within these bounds (in characters).
constexpr double kMinWidth = 4;
constexpr double kMaxWidth = 60;

constexpr lxw_color_t kWrongAnswer = 0xFFD7D2;
constexpr lxw_color_t kKey = 0xC8E6C9;
constexpr lxw_color_t kHeader = 0xE8E8E8;

// How a sheet prints: on A4, one page wide and as many tall as it takes, the header row atop
// each page; a wide sheet across the paper.
enum class Paper { Portrait, Landscape };
constexpr uint8_t kA4 = 9;

class Sheet {
public:
    // The header row stays in view, and so do the first frozenColumns columns.
    Sheet(lxw_workbook* book, const char* name, const QStringList& columns, lxw_format* header,
          Paper paper, int frozenColumns = 0)
        : sheet_(workbook_add_worksheet(book, name)), widths_(columns.size(), kMinWidth) {
        for (int c = 0; c < columns.size(); ++c)
            text(0, c, columns[c], header);
        worksheet_freeze_panes(sheet_, 1, lxw_col_t(frozenColumns));
        worksheet_set_paper(sheet_, kA4);
        if (paper == Paper::Landscape)
            worksheet_set_landscape(sheet_);
        worksheet_fit_to_pages(sheet_, 1, 0);
        check(worksheet_repeat_rows(sheet_, 0, 0));
        check(worksheet_set_footer(sheet_, "&CСтраница &P из &N"));
    }

    void text(int row, int column, QString value, lxw_format* format = nullptr) {
        // The library takes C strings: a NUL (a class list may hold one) would end the text.
        value.replace(QChar(0), QChar::ReplacementCharacter);
        if (value.size() > kMaxCellText)
            value = value.left(kMaxCellText - 1) + u'…';
        fit(column, value.size());
        check(worksheet_write_string(sheet_, lxw_row_t(row), lxw_col_t(column),
                                     value.toUtf8().constData(), format));
    }
    void number(int row, int column, double value, lxw_format* format = nullptr,
                int shownWidth = 0) {
        fit(column, shownWidth > 0 ? shownWidth : QString::number(value).size());
        check(worksheet_write_number(sheet_, lxw_row_t(row), lxw_col_t(column), value, format));
    }
    void time(int row, int column, const QDateTime& value, lxw_format* format) {
        const QDateTime local = value.toLocalTime();
        lxw_datetime at = {.year = local.date().year(),
                           .month = local.date().month(),
                           .day = local.date().day(),
                           .hour = local.time().hour(),
                           .min = local.time().minute(),
                           .sec = double(local.time().second())};
        fit(column, 19);
        check(worksheet_write_datetime(sheet_, lxw_row_t(row), lxw_col_t(column), &at, format));
    }
    void blank(int row, int column, lxw_format* format) {
        check(worksheet_write_blank(sheet_, lxw_row_t(row), lxw_col_t(column), format));
    }
    // Sets the fitted widths; the first error met while writing, LXW_NO_ERROR when none.
    lxw_error finish() {
        for (int c = 0; c < int(widths_.size()); ++c)
            check(worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c),
                                       std::min(widths_[size_t(c)] + 2, kMaxWidth), nullptr));
        return error_;
    }
    lxw_worksheet* get() { return sheet_; }

private:
    void fit(int column, qsizetype length) {
        widths_[size_t(column)] = std::max(widths_[size_t(column)], double(length));
    }
    void check(lxw_error error) {
        if (error_ == LXW_NO_ERROR)
            error_ = error;
    }

    lxw_worksheet* sheet_;
    std::vector<double> widths_;
    lxw_error error_ = LXW_NO_ERROR;
};

// A digit 1..4 as the number it is; anything else an edited box held, as its text.
void answerCell(Sheet& sheet, int row, int column, const QString& answer, lxw_format* format) {
    if (answer.size() == 1 && answer[0] >= u'1' && answer[0] <= u'4')
        sheet.number(row, column, answer[0].unicode() - u'0', format);
    else if (answer.isEmpty())
        sheet.blank(row, column, format);
    else
        sheet.text(row, column, answer, format);
}

enum PupilColumn {
    kPupil,
    kClass,
    kFile,
    kTime,
    kRight,
    kPercent,
    kMark,
    kAttempts,
    kRemarks,
    kFirstAnswer
};

} // namespace

QStringList WorkbookPupilColumns() {
    QStringList columns = {
        QStringLiteral("Ученик"),      QStringLiteral("Класс"),   QStringLiteral("Файл"),
        QStringLiteral("Время файла"), QStringLiteral("Верно"),   QStringLiteral("Процент"),
        QStringLiteral("Оценка"),      QStringLiteral("Попыток"), QStringLiteral("Замечания")};
    for (int k = 1; k <= kQuestionCount; ++k)
        columns << QStringLiteral("А%1").arg(k);
    return columns;
}

// libxlsxwriter writes only to a file it names: the book is made in a scratch folder of its
// own and handed on as bytes, so that the file writer alone decides how the teacher's file is
// replaced (whole, or left as it was).
QByteArray WorkbookXlsx(const ClassAnalysis& analysis, QString* error) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("нет временной папки: ") + scratch.errorString();
        return {};
    }
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("book.xlsx")));
    QByteArray tmp = QFile::encodeName(scratch.path());
    // By name: a newer libxlsxwriter has more fields.
    lxw_workbook_options options = {
        .constant_memory = LXW_FALSE, .tmpdir = tmp.data(), .use_zip64 = LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book) {
        *error = QStringLiteral("книга не создаётся");
        return {};
    }
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_bg_color(header, kHeader);
    format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format* wrong = workbook_add_format(book);
    format_set_bg_color(wrong, kWrongAnswer);
    lxw_format* key = workbook_add_format(book);
    format_set_bg_color(key, kKey);
    format_set_bold(key);
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_format* average = workbook_add_format(book);
    format_set_num_format(average, "0.0");

    // The pupils' sheet is wide (the answers beside the rest): across the paper, the names
    // kept in view.
    Sheet pupils(book, "Ученики", WorkbookPupilColumns(), header, Paper::Landscape, kPupil + 1);
    int row = 0;
    for (const JournalLine& line : analysis.lines) {
        ++row;
        pupils.text(row, kPupil, line.pupil);
        pupils.text(row, kClass, line.schoolClass);
        pupils.text(row, kRemarks, line.remarks.join(QStringLiteral("; ")));
        const PupilResult* r = line.result;
        if (!r)
            continue;
        pupils.text(row, kFile, r->file);
        if (r->modified.isValid())
            pupils.time(row, kTime, r->modified, timeFormat);
        pupils.number(row, kRight, r->correct);
        pupils.number(row, kPercent, r->percent);
        pupils.number(row, kMark, line.mark);
        pupils.number(row, kAttempts, line.attempts);
        for (int k = 1; k <= kQuestionCount; ++k)
            answerCell(pupils, row, kFirstAnswer + k - 1, r->answers[size_t(k - 1)],
                       r->Right(k) ? nullptr : wrong);
    }
    worksheet_autofilter(pupils.get(), 0, 0, lxw_row_t(row), kFirstAnswer + kQuestionCount - 1);

    Sheet questions(book, "Вопросы", ItemColumns(), header, Paper::Portrait);
    row = 0;
    for (const QuestionItem& item : analysis.items) {
        ++row;
        questions.text(row, 0, QStringLiteral("А%1").arg(item.question));
        questions.number(row, 1, item.key);
        for (int option = 1; option <= 4; ++option)
            questions.number(row, 1 + option, item.chose[size_t(option - 1)],
                             option == item.key ? key : nullptr);
        questions.number(row, 6, item.none);
        questions.number(row, 7, item.other);
        questions.number(row, 8, std::round(item.rightShare() * 100));
        questions.text(row, 9, LikeliestWrongText(item));
    }

    Sheet classes(book, "Классы", ClassColumns(), header, Paper::Portrait);
    row = 0;
    for (const ClassTotals& t : analysis.classes) {
        ++row;
        const QStringList texts = ClassRow(t);
        classes.text(row, 0, texts[0]);
        classes.number(row, 1, t.pupils);
        classes.number(row, 2, t.files);
        classes.number(row, 3, t.missing);
        if (t.pupils > 0) {
            classes.number(row, 4, t.averagePercent, average, 5);
            classes.number(row, 5, t.marks.average(), average, 3);
        }
        for (int mark = 5; mark >= 2; --mark)
            classes.number(row, 6 + 5 - mark, t.marks.of(mark));
    }

    lxw_error failed = pupils.finish();
    for (Sheet* sheet : {&questions, &classes})
        if (const lxw_error e = sheet->finish(); failed == LXW_NO_ERROR)
            failed = e;
    const lxw_error closed = workbook_close(book);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        *error = QStringLiteral("книга не записана: ") + QString::fromUtf8(lxw_strerror(failed));
        return {};
    }
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("книга не читается: ") + file.errorString();
        return {};
    }
    return file.readAll();
}
