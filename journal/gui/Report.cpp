#include "Report.h"

#include "AnswerChart.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <functional>
#include <memory>

namespace {

// The report is laid out by hand, not as rich text: a table row must never be cut by a page,
// a heading must never be last on a page, and the columns must be wide enough for their
// longest word; rich text's layout promises none of these.

// The fonts, at the device's resolution.
struct Fonts {
    explicit Fonts(QPaintDevice* device) {
        auto make = [device](double points, bool heavy) {
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPointSizeF(points);
            font.setBold(heavy);
            return QFont(font, device);
        };
        body = make(9, false);
        bold = make(9, true);
        header = make(8, true);
        title = make(14, true);
        heading = make(11, true);
        chart = make(8, false);
    }
    QFont body, bold, header, title, heading, chart;
};

// A text broken into lines in a width: at blanks, and inside a word only when the word alone
// is wider than the width.
class Paragraph {
public:
    Paragraph(const QString& text, const QFont& font, QPaintDevice* device, double width,
              Qt::Alignment align = Qt::AlignLeft)
        : layout_(std::make_shared<QTextLayout>(text, font, device)) {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->beginLayout();
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height_));
            height_ += line.height();
        }
        layout_->endLayout();
    }
    double height() const { return height_; }
    void draw(QPainter& painter, QPointF at) const { layout_->draw(&painter, at); }

private:
    std::shared_ptr<QTextLayout> layout_;
    double height_ = 0;
};

// A piece of the report as wide as the page: its height and how it paints at a height.
struct Block {
    double height = 0;
    double spaceBefore = 0; // not at the top of a page
    std::function<void(QPainter&, double top)> paint;
    bool keepWithNext = false; // a heading, a table's header: never last on a page
    int header = -1;           // a table's row: its header, repeated atop a page
};

struct Placed {
    size_t block;
    double top;
};
using Pages = std::vector<std::vector<Placed>>;

// The blocks on pages of the height: a block and those it keeps with go on a new page when
// they do not fit on this one; a table's header is repeated above its rows on a new page.
Pages paginate(const std::vector<Block>& blocks, double pageHeight) {
    Pages pages(1);
    double y = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        double needed = block.spaceBefore + block.height;
        for (size_t j = i; blocks[j].keepWithNext && j + 1 < blocks.size(); ++j)
            needed += blocks[j + 1].spaceBefore + blocks[j + 1].height;
        if (!pages.back().empty() && y + needed > pageHeight) {
            pages.emplace_back();
            y = 0;
            if (block.header >= 0) {
                pages.back().push_back({size_t(block.header), 0});
                y = blocks[size_t(block.header)].height;
            }
        }
        if (!pages.back().empty())
            y += block.spaceBefore;
        pages.back().push_back({i, y});
        y += block.height;
    }
    return pages;
}

// About 15 lines of a narrow column.
constexpr qsizetype kMaxCellText = 400;

struct Cell {
    QString text;
    bool bold = false;
    bool shaded = false;
};

struct Column {
    QString title;
    Qt::Alignment align = Qt::AlignLeft;
    bool whole = false;     // never broken: a number, a time, a class
    bool stretches = false; // takes the width left over
};

// A table with a border round each cell, the header shaded.
class Table {
public:
    explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
    // A text longer than kMaxCellText is cut with "…": a row must fit on a page (the CSV and
    // the workbook keep it whole).
    void add(std::vector<Cell> row) {
        for (Cell& cell : row)
            if (cell.text.size() > kMaxCellText)
                cell.text = cell.text.left(kMaxCellText - 1) + u'…';
        rows_.push_back(std::move(row));
    }

    // The header and each row as blocks of the width.
    void appendTo(std::vector<Block>& blocks, const Fonts& fonts, QPaintDevice* device,
                  double width) const {
        const std::vector<double> widths = columnWidths(fonts, device, width);
        const double dot = device->logicalDpiY() / 72.0;
        const double pad = 2 * dot;
        const int header = int(blocks.size());
        std::vector<Cell> titles;
        for (const Column& column : columns_)
            titles.push_back({column.title, false, true});
        blocks.push_back(rowBlock(titles, fonts.header, fonts.header, widths, pad, dot, device,
                                  Qt::AlignHCenter));
        blocks.back().keepWithNext = true;
        for (const std::vector<Cell>& row : rows_) {
            blocks.push_back(rowBlock(row, fonts.body, fonts.bold, widths, pad, dot, device, {}));
            blocks.back().header = header;
        }
    }

private:
    Block rowBlock(const std::vector<Cell>& row, const QFont& font, const QFont& bold,
                   const std::vector<double>& widths, double pad, double dot, QPaintDevice* device,
                   Qt::Alignment align) const {
        std::vector<Paragraph> texts;
        double height = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const Cell& cell = c < row.size() ? row[c] : Cell{};
            texts.emplace_back(cell.text, cell.bold ? bold : font, device, widths[c] - 2 * pad,
                               align != Qt::Alignment() ? align : columns_[c].align);
            height = std::max(height, texts.back().height());
        }
        height += 2 * pad;
        Block block;
        block.height = height;
        block.paint = [texts, row, widths, pad, dot, height](QPainter& painter, double top) {
            double x = 0;
            for (size_t c = 0; c < texts.size(); ++c) {
                const QRectF box(x, top, widths[c], height);
                if (c < row.size() && row[c].shaded)
                    painter.fillRect(box, QColor(0xdd, 0xdd, 0xdd));
                painter.setPen(QPen(Qt::black, 0.5 * dot));
                painter.drawRect(box);
                texts[c].draw(painter, box.topLeft() + QPointF(pad, pad));
                x += widths[c];
            }
        };
        return block;
    }

    // Each column at least as wide as its longest word (its whole text when it must not
    // break), the header's included.
    std::vector<double> columnWidths(const Fonts& fonts, QPaintDevice* device, double width) const {
        const double dot = device->logicalDpiY() / 72.0;
        const double pad = 2 * dot;
        // The line breaker's measure and the font metrics' differ by a hair.
        const double slack = dot;
        const QFontMetricsF body(fonts.body, device), bold(fonts.bold, device),
            header(fonts.header, device);
        std::vector<double> least(columns_.size()), full(columns_.size());
        auto measure = [&](size_t c, const QString& text, const QFontMetricsF& metrics) {
            const double whole = metrics.horizontalAdvance(text) + 2 * pad + slack;
            full[c] = std::max(full[c], whole);
            double word = whole;
            if (!columns_[c].whole) {
                word = 0;
                for (const QString& part : text.split(u' ', Qt::SkipEmptyParts))
                    word = std::max(word, metrics.horizontalAdvance(part) + 2 * pad + slack);
            }
            least[c] = std::max(least[c], word);
        };
        for (size_t c = 0; c < columns_.size(); ++c) {
            measure(c, columns_[c].title, header);
            for (const std::vector<Cell>& row : rows_)
                if (c < row.size())
                    measure(c, row[c].text, row[c].bold ? bold : body);
        }
        double leastSum = 0;
        for (double w : least)
            leastSum += w;
        std::vector<double> widths(columns_.size());
        if (leastSum > width) { // the longest words side by side are wider: all give way
            for (size_t c = 0; c < columns_.size(); ++c)
                widths[c] = least[c] * width / leastSum;
            return widths;
        }
        // The columns that do not stretch get their whole texts while the page allows.
        double left = width - leastSum;
        std::vector<size_t> stretching;
        for (size_t c = 0; c < columns_.size(); ++c) {
            widths[c] = least[c];
            if (columns_[c].stretches) {
                stretching.push_back(c);
                continue;
            }
            const double more = std::min(left, full[c] - least[c]);
            widths[c] += more;
            left -= more;
        }
        if (stretching.size() != 2) {
            // Shared alike, by all the columns when none stretches.
            for (size_t c = 0; c < columns_.size(); ++c)
                if (stretching.empty() || columns_[c].stretches)
                    widths[c] +=
                        left / double(stretching.empty() ? widths.size() : stretching.size());
        } else {
            // Two that stretch (a name and the remarks): the rest split between them in
            // tenths, whichever way the rows take the least height.
            const size_t a = stretching[0], b = stretching[1];
            double best = -1;
            int bestTenths = 0;
            for (int tenths = 0; tenths <= 10; ++tenths) {
                const double wa = widths[a] + left * tenths / 10;
                const double wb = widths[b] + left * (10 - tenths) / 10;
                double total = 0;
                for (const std::vector<Cell>& row : rows_) {
                    auto cellHeight = [&](size_t c, double w) {
                        return c < row.size()
                                   ? Paragraph(row[c].text, row[c].bold ? fonts.bold : fonts.body,
                                               device, w - 2 * pad)
                                         .height()
                                   : 0.0;
                    };
                    total += std::max(cellHeight(a, wa), cellHeight(b, wb));
                }
                if (best < 0 || total < best) {
                    best = total;
                    bestTenths = tenths;
                }
            }
            widths[a] += left * bestTenths / 10;
            widths[b] += left * (10 - bestTenths) / 10;
        }
        return widths;
    }

    std::vector<Column> columns_;
    std::vector<std::vector<Cell>> rows_;
};

QString attemptsText(AttemptRule rule) {
    switch (rule) {
    case AttemptRule::Last:
        return QStringLiteral("последняя");
    case AttemptRule::First:
        return QStringLiteral("первая");
    case AttemptRule::Best:
        break;
    }
    return QStringLiteral("лучшая");
}

QString dayText(QDate date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The days the files were written: the test's date, or its span; empty when unknown.
QString testDates(const ClassAnalysis& a) {
    if (!a.firstModified.isValid())
        return {};
    const QDate first = a.firstModified.toLocalTime().date();
    const QDate last = a.lastModified.toLocalTime().date();
    return first == last ? dayText(first) : dayText(first) + u'–' + dayText(last);
}

// The pupil's name without the class it was written with: the class has a column of its own.
QString nameOf(const JournalLine& line) {
    const QString typed = SchoolClassOf(line.pupil);
    const QString name = line.pupil.chopped(typed.size()).trimmed();
    return name.isEmpty() ? line.pupil : name;
}

Table pupilsTable(const ClassAnalysis& a) {
    const Qt::Alignment right = Qt::AlignRight;
    Table table({{QStringLiteral("№"), right, true},
                 {QStringLiteral("Ученик"), Qt::AlignLeft, false, true},
                 {QStringLiteral("Класс"), Qt::AlignLeft, true},
                 {QStringLiteral("Верно"), right, true},
                 {QStringLiteral("%"), right, true},
                 {QStringLiteral("Оценка"), Qt::AlignHCenter, true},
                 {QStringLiteral("Попыток"), right, true},
                 {QStringLiteral("Время файла"), Qt::AlignLeft, true},
                 {QStringLiteral("Замечания"), Qt::AlignLeft, false, true}});
    int n = 0;
    for (const JournalLine& line : a.lines) {
        const PupilResult* r = line.result;
        auto number = [r](int value) { return r ? QString::number(value) : QString(); };
        table.add({{QString::number(++n)},
                   {nameOf(line)},
                   {line.schoolClass},
                   {number(r ? r->correct : 0)},
                   {number(r ? r->percent : 0)},
                   {number(line.mark), true},
                   {number(line.attempts)},
                   {r ? FormatFileTime(r->modified) : QString()},
                   // The remarks a teacher must see, in bold: a missing pupil, a late file.
                   {line.remarks.join(QStringLiteral("; ")), true}});
    }
    return table;
}

Table itemsTable(const ClassAnalysis& a) {
    std::vector<Column> columns;
    for (const QString& title : ItemColumns())
        columns.push_back({title, columns.empty() ? Qt::AlignLeft : Qt::AlignRight, true});
    columns.back() = {columns.back().title, Qt::AlignLeft};
    Table table(columns);
    for (const QuestionItem& item : a.items) {
        const QStringList texts = ItemRow(item);
        std::vector<Cell> row;
        for (const QString& text : texts)
            row.push_back({text});
        // The key's count framed in brackets, bold on grey: it reads without colour.
        row[size_t(1 + item.key)] = {QStringLiteral("[%1]").arg(texts[1 + item.key]), true, true};
        table.add(row);
    }
    return table;
}

Table classesTable(const ClassAnalysis& a) {
    std::vector<Column> columns;
    for (const QString& title : ClassColumns())
        columns.push_back({title, columns.empty() ? Qt::AlignLeft : Qt::AlignRight, true});
    Table table(columns);
    for (const ClassTotals& t : a.classes) {
        std::vector<Cell> row;
        for (const QString& text : ClassRow(t))
            row.push_back({text});
        table.add(row);
    }
    return table;
}

// The report's blocks, top to bottom, for a page of the width.
std::vector<Block> reportBlocks(const ClassAnalysis& a, const AnalysisSettings& s, QDate made,
                                QPaintDevice* device, double width) {
    const Fonts fonts(device);
    const double dot = device->logicalDpiY() / 72.0;
    std::vector<Block> blocks;
    auto text = [&](const QString& line, const QFont& font, double spaceBefore) {
        const Paragraph paragraph(line, font, device, width);
        blocks.push_back(
            {paragraph.height(), spaceBefore, [paragraph](QPainter& painter, double top) {
                 paragraph.draw(painter, QPointF(0, top));
             }});
    };
    auto heading = [&](const QString& line) {
        text(line, fonts.heading, 10 * dot);
        blocks.back().height += 3 * dot;
        blocks.back().keepWithNext = true;
    };

    const QString title = ClassesTitle(a);
    const QString dates = testDates(a);
    text(QStringLiteral("Результаты теста") +
             (title.isEmpty() ? QString() : QStringLiteral(" — ") + title),
         fonts.title, 0);
    blocks.back().height += 4 * dot;
    QString counts = dates.isEmpty() ? QString() : QStringLiteral("Дата теста: %1. ").arg(dates);
    counts += QStringLiteral("Учеников: %1, файлов: %2").arg(a.counted.size()).arg(a.files);
    if (s.roster)
        counts += QStringLiteral(", не сдали: %1").arg(a.missing);
    if (a.unreadable > 0)
        counts += QStringLiteral(", файл не читается: %1").arg(a.unreadable);
    if (s.lessonEnd.isValid())
        counts += QStringLiteral(", после конца урока (%1): %2")
                      .arg(s.lessonEnd.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                      .arg(a.late);
    text(counts + u'.', fonts.body, 0);
    text(QStringLiteral("Средний процент: %1. Оценки: «5» — %2, «4» — %3, «3» — %4, «2» — %5; "
                        "средняя оценка: %6.")
             .arg(a.counted.empty() ? QStringLiteral("—") : FormatAverage(a.summary.averagePercent),
                  QString::number(a.marks.of(5)), QString::number(a.marks.of(4)),
                  QString::number(a.marks.of(3)), QString::number(a.marks.of(2)),
                  a.marks.total() > 0 ? FormatMarkAverage(a.marks.average()) : QStringLiteral("—")),
         fonts.body, 0);
    // The day the report was made only where it is not the test's.
    const bool madeLater = !a.lastModified.isValid() || a.lastModified.toLocalTime().date() != made;
    text(
        QStringLiteral("Пороги оценок: «5» от %1 %, «4» от %2 %, «3» от %3 %; засчитывается "
                       "%4 попытка.%5")
            .arg(QString::number(s.marks.five), QString::number(s.marks.four),
                 QString::number(s.marks.three), attemptsText(s.attempts),
                 madeLater ? QStringLiteral(" Отчёт составлен %1.").arg(dayText(made)) : QString()),
        fonts.body, 0);

    heading(QStringLiteral("Ученики"));
    pupilsTable(a).appendTo(blocks, fonts, device, width);

    heading(QStringLiteral("Диаграмма верных ответов"));
    const AnswerChartStyle chartStyle{true, AnswerChartTitle(a.summary, dates)};
    const ClassSummary summary = a.summary;
    const QFont chartFont = fonts.chart;
    blocks.push_back({width * 7 / 16, 0, [=](QPainter& painter, double top) {
                          painter.save();
                          painter.setFont(chartFont);
                          PaintAnswerChart(painter,
                                           QRect(0, int(top), int(width), int(width * 7 / 16)),
                                           summary, chartStyle);
                          painter.restore();
                      }});

    heading(QStringLiteral("Ответы по вопросам"));
    text(QStringLiteral("Сколько учеников выбрали каждый вариант; правильный — в скобках."),
         fonts.body, 0);
    blocks.back().height += 3 * dot;
    blocks.back().keepWithNext = true;
    itemsTable(a).appendTo(blocks, fonts, device, width);

    if (a.classes.size() > 1) {
        heading(QStringLiteral("Классы"));
        classesTable(a).appendTo(blocks, fonts, device, width);
    }
    return blocks;
}

} // namespace

bool PaintReport(QPagedPaintDevice& device, const ClassAnalysis& analysis,
                 const AnalysisSettings& settings, QDate date) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int dpi = device.logicalDpiY();
    const QRect area = device.pageLayout().paintRectPixels(dpi);
    // Sizes are in points: the layout works in the device's pixels.
    const double dot = dpi / 72.0;
    const std::vector<Block> blocks =
        reportBlocks(analysis, settings, date, &device, double(area.width()));
    const double footer = 18 * dot;
    const Pages pages = paginate(blocks, area.height() - footer);
    const Fonts fonts(&device);
    const QString dates = testDates(analysis);
    const QString foot =
        ClassesTitle(analysis) + (dates.isEmpty() ? QString() : QStringLiteral("  ") + dates);
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            device.newPage();
        for (const Placed& placed : pages[p])
            blocks[placed.block].paint(painter, placed.top);
        painter.setFont(fonts.body);
        painter.setPen(Qt::black);
        const QRectF line(0, area.height() - footer, area.width(), footer);
        painter.drawText(line, Qt::AlignBottom | Qt::AlignRight,
                         QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size()));
        painter.drawText(line, Qt::AlignBottom | Qt::AlignLeft, foot);
    }
    return painter.end();
}

QByteArray ReportPdf(const ClassAnalysis& analysis, const AnalysisSettings& settings, QDate date) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("suvelar-journal"));
        writer.setTitle(QStringLiteral("Результаты теста ") + ClassesTitle(analysis));
        if (!PaintReport(writer, analysis, settings, date))
            return {};
    }
    return pdf;
}
