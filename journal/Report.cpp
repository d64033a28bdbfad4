/*
 * Lays out a class analysis as an A4 report. reportHtml turns the figures into HTML, a
 * QTextDocument sets it in the device's pixels, and PaintReport draws it page by page with a
 * footer. The chart is painted into an image first and registered under the name used in the HTML,
 * so "chart.png" must be the same in both places. ReportPdf runs PaintReport over a PDF writer in
 * memory and returns the bytes, or an empty array if painting could not be done.
 */
#include "Report.h"

#include "AnswerChart.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

// Only the text is escaped. The attributes go in as they stand, so they must be ready markup that
// begins with a blank, as kRight does.
QString cell(const QString& text, const QString& attributes = {}) {
    return QStringLiteral("<td%1>%2</td>").arg(attributes, text.toHtmlEscaped());
}

// The header row, repeated on every page the table runs to; widths in per cent, where given.
QString headerRow(const QStringList& columns, const std::vector<int>& widths = {}) {
    QString row = QStringLiteral("<thead><tr>");
    // A column past the end of widths, or with a width of 0, gets no width attribute and is left
    // to the layout.
    for (int c = 0; c < columns.size(); ++c)
        row += QStringLiteral("<th%1>%2</th>")
                   .arg(size_t(c) < widths.size() && widths[size_t(c)] > 0
                            ? QStringLiteral(" width=\"%1%\"").arg(widths[size_t(c)])
                            : QString(),
                        columns[c].toHtmlEscaped());
    return row + QStringLiteral("</tr></thead>");
}

const QString kTable =
    QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
const QString kRight = QStringLiteral(" align=\"right\"");

QString attemptsText(AttemptRule rule) {
    switch (rule) {
    case AttemptRule::Last:
        return QStringLiteral("последняя");
    case AttemptRule::First:
        return QStringLiteral("первая");
    case AttemptRule::Best:
        // Goes on to the return after the switch, which also gives the function a value on every
        // path.
        break;
    }
    return QStringLiteral("лучшая");
}

// Pupils per table: the text layout's time grows faster than a table's rows, so a long class
// is laid out as several tables one after another, each with its header.
constexpr int kRowsPerTable = 40;

QString pupilsTable(const ClassAnalysis& a) {
    // The widths add up to 100 and are the same in each header, so the columns line up across the
    // tables a long list is split into.
    const QString header =
        kTable + headerRow({QStringLiteral("№"), QStringLiteral("Ученик"), QStringLiteral("Класс"),
                            QStringLiteral("Верно"), QStringLiteral("%"), QStringLiteral("Оценка"),
                            QStringLiteral("Попыток"), QStringLiteral("Время файла"),
                            QStringLiteral("Замечания")},
                           {4, 25, 7, 7, 5, 8, 8, 17, 19});
    QString html = header;
    int n = 0;
    for (const JournalLine& line : a.lines) {
        // n counts the rows already written: with 41 lines a new table starts before the last one,
        // when n is 40. With exactly 40 nothing is split, so no empty table is left at the end.
        if (n > 0 && n % kRowsPerTable == 0)
            html += QStringLiteral("</table>") + header;
        // Null for a pupil without a results file; the cells taken from the result then stay
        // blank, while the row still counts in the numbering.
        const PupilResult* r = line.result;
        html +=
            QStringLiteral("<tr>") + cell(QString::number(++n), kRight) + cell(line.pupil) +
            cell(line.schoolClass) + cell(r ? QString::number(r->correct) : QString(), kRight) +
            cell(r ? QString::number(r->percent) : QString(), kRight) +
            (r ? QStringLiteral("<td align=\"center\"><b>%1</b></td>").arg(line.mark) : cell({})) +
            cell(r ? QString::number(line.attempts) : QString(), kRight) +
            // A file's time is one unit: it breaks at no blank.
            cell(r ? FormatFileTime(r->modified) : QString(),
                 QStringLiteral(" style=\"white-space: nowrap\"")) +
            // The remarks a teacher must see, in bold: a missing pupil, a late file.
            (line.result && line.remarks.isEmpty()
                 ? cell({})
                 : QStringLiteral("<td><b>%1</b></td>")
                       .arg(line.remarks.join(QStringLiteral("; ")).toHtmlEscaped())) +
            QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString itemsTable(const ClassAnalysis& a) {
    QString html = kTable + headerRow(ItemColumns());
    for (const QuestionItem& item : a.items) {
        // Relies on ItemRow's order: two leading texts, then the counts for options 1 to 4 at
        // positions 2 to 5, then the rest from 6 on. Option 3, for example, is texts[4].
        const QStringList texts = ItemRow(item);
        html += QStringLiteral("<tr>") + cell(texts[0]) + cell(texts[1], kRight);
        // The key's count framed in brackets and bold: it reads without colour.
        for (int option = 1; option <= 4; ++option)
            html += option == item.key
                        ? QStringLiteral("<td align=\"right\" bgcolor=\"#dddddd\"><b>[%1]</b></td>")
                              .arg(texts[1 + option])
                        : cell(texts[1 + option], kRight);
        for (int column = 6; column < texts.size(); ++column)
            html += cell(texts[column], kRight);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString classesTable(const ClassAnalysis& a) {
    QString html = kTable + headerRow(ClassColumns());
    for (const ClassTotals& t : a.classes) {
        html += QStringLiteral("<tr>");
        const QStringList texts = ClassRow(t);
        for (int column = 0; column < texts.size(); ++column)
            html += cell(texts[column], column > 0 ? kRight : QString());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// chartWidth is in pixels of 96 to the inch, as the layout expects for images, not in the device's
// pixels.
QString reportHtml(const ClassAnalysis& a, const AnalysisSettings& s, QDate date, int chartWidth) {
    const QString title = ClassesTitle(a);
    QString html =
        QStringLiteral("<h2>Результаты теста%1</h2>")
            .arg(title.isEmpty() ? QString() : QStringLiteral(" — ") + title.toHtmlEscaped());
    // The sentence is left open here: the optional clauses below add to it, and the text that
    // begins with ".<br>" closes it. A new clause must go in between and start with a comma.
    html += QStringLiteral("<p>Дата: %1. Учеников: %2, файлов: %3")
                .arg(date.toString(QStringLiteral("dd.MM.yyyy")))
                .arg(a.counted.size())
                .arg(a.files);
    if (s.roster)
        html += QStringLiteral(", не сдали: %1").arg(a.missing);
    if (a.unreadable > 0)
        html += QStringLiteral(", файл не читается: %1").arg(a.unreadable);
    if (s.lessonEnd.isValid())
        html += QStringLiteral(", после конца урока (%1): %2")
                    .arg(s.lessonEnd.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                    .arg(a.late);
    // The nine strings are put in together as %1 to %9; the last arg then fills %10, the only
    // marker left. A dash stands in for an average where nothing was counted or marked.
    html +=
        QStringLiteral(".<br>Средний процент: %1. Оценки: «5» — %2, «4» — %3, «3» — %4, "
                       "«2» — %5; средняя оценка: %6.<br>"
                       "Пороги оценок: «5» от %7 %, «4» от %8 %, «3» от %9 %; засчитывается "
                       "%10 попытка.</p>")
            .arg(a.counted.empty() ? QStringLiteral("—") : FormatAverage(a.summary.averagePercent),
                 QString::number(a.marks.of(5)), QString::number(a.marks.of(4)),
                 QString::number(a.marks.of(3)), QString::number(a.marks.of(2)),
                 a.marks.total() > 0 ? FormatMarkAverage(a.marks.average()) : QStringLiteral("—"),
                 QString::number(s.marks.five), QString::number(s.marks.four),
                 QString::number(s.marks.three))
            .arg(attemptsText(s.attempts));
    html += QStringLiteral("<h3>Ученики</h3>") + pupilsTable(a);
    html += QStringLiteral(
                "<h3>Диаграмма верных ответов</h3><p><img src=\"chart.png\" width=\"%1\"></p>")
                .arg(chartWidth);
    html +=
        QStringLiteral("<h3>Ответы по вопросам</h3>"
                       "<p>Сколько учеников выбрали каждый вариант; правильный — в скобках.</p>") +
        itemsTable(a);
    // The comparison by class is added only when there are at least two classes.
    if (a.classes.size() > 1)
        html += QStringLiteral("<h3>Классы</h3>") + classesTable(a);
    return html;
}

} // namespace

// Works on any paged device and derives all sizes from its resolution, so that must be set before
// the call. Returns false if painting cannot begin.
bool PaintReport(QPagedPaintDevice& device, const ClassAnalysis& analysis,
                 const AnalysisSettings& settings, QDate date) {
    // Set before painting begins, so that it holds for the first page too.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int dpi = device.logicalDpiY();
    // The area inside the margins: at 300 dpi the 180 mm between the side margins make about 2126
    // pixels.
    const QRect area = device.pageLayout().paintRectPixels(dpi);
    // Sizes below are in points: the layout works in the device's pixels.
    const double dot = dpi / 72.0;

    QTextDocument document;
    // Fonts are then measured at the device's resolution. At a screen's, 9-point text would come
    // out far too small on a 300 dpi page.
    document.documentLayout()->setPaintDevice(&device);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(9);
    document.setDefaultFont(font);
    // The page layout already has margins, and the document's own would add to them.
    document.setDocumentMargin(0);
    document.setDefaultStyleSheet(QStringLiteral("th { background-color: #e0e0e0; }"));
    // The chart drawn at a printer's resolution, as wide as the page.
    const QSize chartSize(area.width(), area.width() * 7 / 16);
    QImage chart(chartSize, QImage::Format_RGB32);
    // The image gets the device's density, in dots per metre (300 dpi gives 11811), so that the
    // chart's 8-point font is 8 points on paper.
    chart.setDotsPerMeterX(int(dpi / 0.0254));
    chart.setDotsPerMeterY(int(dpi / 0.0254));
    {
        // The inner block ends this painter before the image is passed on to the document.
        QPainter chartPainter(&chart);
        QFont chartFont = font;
        chartFont.setPointSizeF(8);
        chartPainter.setFont(chartFont);
        PaintAnswerChart(chartPainter, chart.rect(), analysis.summary);
    }
    // Registered before the HTML is set, so that the name can be resolved. An image 2126 pixels
    // wide at 300 dpi is given the width 2126 * 96 / 300 = 680, which the layout scales back to
    // about the full width.
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart.png")), chart);
    // The layout scales an image's width from a screen's 96 dpi to the device's.
    document.setHtml(reportHtml(analysis, settings, date, chartSize.width() * 96 / dpi));

    // 18 points, or 75 pixels at 300 dpi, are kept free below the text on each page.
    const double footer = 18 * dot;
    const QSizeF page(area.width(), area.height() - footer);
    // The page count depends on this size, so it is set before pageCount() is asked.
    document.setPageSize(page);
    const int pages = document.pageCount();
    painter.setFont(font);
    for (int p = 0; p < pages; ++p) {
        // The device starts with a page open, so a new one is asked for only from the second on.
        if (p > 0)
            device.newPage();
        painter.save();
        // The document is one tall strip. Shifting it up by p page heights brings page p to the
        // top, and the rectangle passed to drawContents clips away its neighbours, which would
        // otherwise run into the footer.
        painter.translate(0, -p * page.height());
        document.drawContents(&painter, QRectF(QPointF(0, p * page.height()), page));
        // Drops the shift and the clipping, so that the footer is placed in page coordinates.
        painter.restore();
        const QRectF line(0, area.height() - footer, area.width(), footer);
        painter.drawText(line, Qt::AlignBottom | Qt::AlignRight,
                         QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages));
        painter.drawText(line, Qt::AlignBottom | Qt::AlignLeft,
                         ClassesTitle(analysis) + QStringLiteral("  ") +
                             date.toString(QStringLiteral("dd.MM.yyyy")));
    }
    return painter.end();
}

QByteArray ReportPdf(const ClassAnalysis& analysis, const AnalysisSettings& settings, QDate date) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // Must come before PaintReport, which reads the resolution once and computes every size
        // from it.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("suvelar-journal"));
        writer.setTitle(QStringLiteral("Результаты теста ") + ClassesTitle(analysis));
        if (!PaintReport(writer, analysis, settings, date))
            return {};
    }
    return pdf;
}
