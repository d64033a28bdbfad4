/*
 * Draws the share of right answers to each question as bars, and gives the same summary as a
 * picture, a PNG and a sentence. PaintAnswerChart does all the drawing for both the widget and the
 * image, so screen and export follow the same layout. The widget holds its own copy of the
 * summary, and SetSummary renews the spoken description along with it.
 */
#include "AnswerChart.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kBar(70, 110, 170);
const QColor kHardest(200, 50, 45);
const QColor kAverage(30, 130, 60);

QString percentText(double share) {
    // Rounds halves up: a share of 0.125 shows as 13%.
    return QString::number(int(std::lround(share * 100))) + u'%';
}

} // namespace

void PaintAnswerChart(QPainter& painter, const QRect& area, const ClassSummary& summary) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, Qt::white);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    painter.setPen(Qt::black);
    painter.drawText(
        area.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop,
        QStringLiteral("Доля верных ответов по вопросам (%1)").arg(CountText(summary)));

    // Leaves room for the widest scale label, so the margin follows the font.
    const int left = area.left() + metrics.horizontalAdvance(QStringLiteral("100%")) + 14;
    const QRect plot(left, area.top() + 2 * line + 8, area.right() - left - 10,
                     area.height() - 4 * line - 16);
    // Less than a pixel for each question, or hardly any height: only the title stays. The save
    // above needs its restore on this way out too.
    if (plot.width() < kQuestionCount || plot.height() < 10) {
        painter.restore();
        return;
    }
    // Pixels count downwards: in a plot 200 high, a share of 0.25 lies 50 above the bottom.
    auto yOf = [&plot](double share) {
        return plot.bottom() - int(std::lround(share * plot.height()));
    };

    // Scale lines every quarter.
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const int y = yOf(quarter / 4.0);
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::darkGray);
        painter.drawText(QRect(area.left(), y - line / 2, left - area.left() - 6, line),
                         Qt::AlignRight | Qt::AlignVCenter, percentText(quarter / 4.0));
    }

    const double slot = double(plot.width()) / kQuestionCount;
    for (int k = 1; k <= kQuestionCount; ++k) {
        const double share = summary.rightShare[size_t(k - 1)];
        const bool hardest = std::ranges::find(summary.hardest, k) != summary.hardest.end();
        // Both edges are rounded from the exact position, so errors do not pile up and neighbours
        // share an edge: a slot of 33.4 gives edges at 0, 33, 67 and 100.
        const int x0 = plot.left() + int(std::lround((k - 1) * slot));
        const int x1 = plot.left() + int(std::lround(k * slot));
        const int gap = std::max(2, int(slot / 5));
        // QRect takes in both corners, so a share of 0 still gives a bar one pixel high, which the
        // base line drawn later covers.
        const QRect bar(QPoint(x0 + gap, yOf(share)), QPoint(x1 - gap, plot.bottom()));
        // With no files the question labels are drawn without bars or percentages.
        if (summary.files > 0)
            painter.fillRect(bar, hardest ? kHardest : kBar);
        painter.setPen(hardest ? kHardest : Qt::black);
        QFont font = painter.font();
        font.setBold(hardest);
        painter.setFont(font);
        // Placed at the top and shifted down twice: under the plot for the label, above the bar
        // for the percentage.
        const QRect column(x0, 0, x1 - x0, line);
        painter.drawText(column.translated(0, plot.bottom() + 4), Qt::AlignCenter,
                         QStringLiteral("А%1").arg(k));
        if (summary.files > 0)
            painter.drawText(column.translated(0, bar.top() - line - 2), Qt::AlignCenter,
                             percentText(share));
        // Otherwise a hardest last question would leave the legend bold.
        font.setBold(false);
        painter.setFont(font);
    }
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    if (summary.files > 0) {
        // The average runs from 0 to 100, yOf takes 0 to 1.
        const int y = yOf(summary.averagePercent / 100);
        painter.setPen(QPen(kAverage, 2, Qt::DashLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    // The legend, under the question labels.
    const QRect legend(area.left() + 8, plot.bottom() + line + 8, area.width() - 16, line);
    painter.setPen(kAverage);
    painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter,
                     summary.files > 0 ? QStringLiteral("- - средний процент класса: %1%")
                                             .arg(FormatAverage(summary.averagePercent))
                                       : QStringLiteral("нет прочитанных файлов"));
    painter.setPen(kHardest);
    // Shares the legend's line, at its right end. The list is empty when all questions have equal
    // shares, as then none stands out.
    if (!summary.hardest.empty())
        painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("красным — самые трудные вопросы"));
    painter.restore();
}

QImage AnswerChartImage(const ClassSummary& summary, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintAnswerChart(painter, image.rect(), summary);
    return image;
}

QByteArray AnswerChartPng(const ClassSummary& summary) {
    QByteArray png;
    // The buffer writes straight into png, and has to be open before save.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    AnswerChartImage(summary).save(&buffer, "PNG");
    return png;
}

QString AnswerChartText(const ClassSummary& summary) {
    if (summary.files == 0)
        return QStringLiteral("Нет прочитанных файлов.");
    QStringList shares;
    for (int k = 1; k <= kQuestionCount; ++k)
        shares << QStringLiteral("А%1 %2").arg(k).arg(
            percentText(summary.rightShare[size_t(k - 1)]));
    QStringList hardest;
    for (int k : summary.hardest)
        hardest << QStringLiteral("А%1").arg(k);
    // The three texts go in with one arg call, so percent signs within the shares are not taken
    // for place markers.
    return QStringLiteral("Верных ответов: %1. Самые трудные: %2. Средний процент класса: %3.")
        .arg(shares.join(QStringLiteral(", ")),
             hardest.isEmpty() ? QStringLiteral("нет") : hardest.join(QStringLiteral(", ")),
             FormatAverage(summary.averagePercent));
}

AnswerChart::AnswerChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Диаграмма верных ответов"));
    // Gives a screen reader a description before any results arrive.
    SetSummary({});
}

void AnswerChart::SetSummary(const ClassSummary& summary) {
    summary_ = summary;
    setAccessibleDescription(AnswerChartText(summary_));
    // Only asks for a repaint; paintEvent then draws from the stored copy.
    update();
}

void AnswerChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintAnswerChart(painter, rect(), summary_);
}
