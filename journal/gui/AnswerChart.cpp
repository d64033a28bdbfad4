/*
 * Draws the share of right answers per question as a bar chart and puts the same figures into
 * words. PaintAnswerChart does all the drawing on whatever painter it is given; the widget, the
 * image and the PNG go through it, so they look alike. It draws from back to front: ground and
 * title, scale, bars, average line, labels, legend. The widget keeps its own copy of the summary,
 * which feeds both the painting and the description for screen readers.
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
    // Rounds to the nearest whole percent, halves upwards: a share of 0.125 shows as 13%.
    return QString::number(int(std::lround(share * 100))) + u'%';
}

// Diagonal hatching on a light ground, outlined: it stays apart from a plain bar in grey.
void hatch(QPainter& painter, const QRect& bar) {
    painter.fillRect(bar, QColor(255, 228, 224));
    const int step = std::max(4, bar.width() / 5);
    painter.save();
    painter.setClipRect(bar);
    painter.setPen(QPen(kHardest, std::max(1, step / 3)));
    // Each line rises to the right by the bar's height, so the first starts that far left of the
    // bar and ends at its top left corner. Starting at the bar's own edge would leave that corner
    // without stripes; what falls outside is cut by the clip.
    for (int x = bar.left() - bar.height(); x < bar.right() + step; x += step)
        painter.drawLine(x, bar.bottom(), x + bar.height(), bar.top());
    painter.restore();
    painter.setPen(QPen(kHardest, std::max(1, step / 4)));
    // An outline reaches one pixel beyond the rectangle's width, so it is narrowed by one to end
    // on the bar's last column. The pen stays changed after the call: callers set their own before
    // drawing on.
    painter.drawRect(bar.adjusted(0, 0, -1, 0));
}

// A triangle pointing down at the tip.
void marker(QPainter& painter, QPoint tip, int half) {
    // The brush must be put back: the legend calls hatch() right after this, and its drawRect
    // would fill the stripes over with a solid colour.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHardest);
    painter.drawPolygon(QPolygon(
        {QPoint(tip.x() - half, tip.y() - half), QPoint(tip.x() + half, tip.y() - half), tip}));
    painter.restore();
}

} // namespace

void PaintAnswerChart(QPainter& painter, const QRect& area, const ClassSummary& summary,
                      const AnswerChartStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(area, Qt::white);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    painter.setPen(Qt::black);
    painter.drawText(area.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop,
                     style.title.isEmpty() ? AnswerChartTitle(summary) : style.title);

    const int left = area.left() + metrics.horizontalAdvance(QStringLiteral("100%")) + 14;
    // Above the plot is room for the title and for the percent label of a full bar, below it for
    // the question labels and the legend. With a line of 16 and an area 420 high from 0, the plot
    // covers 40 to 379 and leaves 40 pixels beneath.
    const QRect plot(left, area.top() + 2 * line + 8, area.right() - left - 10,
                     area.height() - 4 * line - 16);
    // With less than a pixel per question, or hardly any height, only the title is drawn. The
    // restore() pairs with the save() at the top, as each way out must.
    if (plot.width() < kQuestionCount || plot.height() < 10) {
        painter.restore();
        return;
    }
    auto yOf = [&plot](double share) {
        // Takes a share from 0 to 1 and counts upwards from the bottom, as y grows downwards: in a
        // plot 340 high ending at 379, a share of 0.5 gives 209.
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
    auto columnOf = [&plot, slot](int k) {
        // Both edges are rounded from the exact slot width, so neighbours share an edge and
        // rounding does not add up. In a plot 895 wide with 18 questions the slot is 49.72:
        // columns run 0 to 50, 50 to 99, and the last ends at 895.
        const int x0 = plot.left() + int(std::lround((k - 1) * slot));
        return std::pair(x0, plot.left() + int(std::lround(k * slot)));
    };
    auto isHardest = [&summary](int k) {
        return std::ranges::find(summary.hardest, k) != summary.hardest.end();
    };
    // Questions count from 1 and rightShare from 0, hence the k - 1 here and below. Without files
    // there are no bars, but the scale and the question labels are still drawn.
    for (int k = 1; k <= kQuestionCount && summary.files > 0; ++k) {
        const auto [x0, x1] = columnOf(k);
        const int gap = std::max(2, int(slot / 5));
        const QRect bar(QPoint(x0 + gap, yOf(summary.rightShare[size_t(k - 1)])),
                        QPoint(x1 - gap, plot.bottom()));
        if (isHardest(k) && style.paper)
            hatch(painter, bar);
        else
            painter.fillRect(bar, isHardest(k) ? kHardest : kBar);
    }
    // The base line comes after the bars and covers their lowest row, so a bar of 0 % leaves no
    // stub of colour.
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (summary.files > 0) {
        // averagePercent runs to 100, while yOf takes a share of 1.
        const int y = yOf(summary.averagePercent / 100);
        painter.setPen(QPen(kAverage, 2, Qt::DashLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    // The labels last, each on a white ground of its own size: the average line passes behind
    // them, never through.
    for (int k = 1; k <= kQuestionCount; ++k) {
        const double share = summary.rightShare[size_t(k - 1)];
        const auto [x0, x1] = columnOf(k);
        // The bold font has to be set before the text is measured, or the white ground would be
        // too narrow for a hardest question's label. It goes back to plain at the end of the
        // round, so that the legend is not bold.
        QFont font = painter.font();
        font.setBold(isHardest(k));
        painter.setFont(font);
        painter.setPen(isHardest(k) ? kHardest : Qt::black);
        const QRect column(x0, 0, x1 - x0, line);
        painter.drawText(column.translated(0, plot.bottom() + 4), Qt::AlignCenter,
                         QStringLiteral("А%1").arg(k));
        if (summary.files > 0) {
            const QRect label = column.translated(0, yOf(share) - line - 2);
            const QString text = percentText(share);
            const QRect ground = painter.fontMetrics()
                                     .boundingRect(label, Qt::AlignCenter, text)
                                     .adjusted(-1, 0, 1, 0);
            painter.fillRect(ground, Qt::white);
            painter.drawText(label, Qt::AlignCenter, text);
            // On paper a dark triangle over a hardest question: a bar of 0 % has no hatching
            // to show.
            if (style.paper && isHardest(k))
                marker(painter, QPoint((x0 + x1) / 2, ground.top() - 2), line / 2);
        }
        font.setBold(false);
        painter.setFont(font);
    }
    // The legend, under the question labels.
    const QRect legend(area.left() + 8, plot.bottom() + line + 8, area.width() - 16, line);
    painter.setPen(kAverage);
    painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter,
                     summary.files > 0 ? QStringLiteral("- - средний процент класса: %1%")
                                             .arg(FormatAverage(summary.averagePercent))
                                       : QStringLiteral("нет прочитанных файлов"));
    painter.setPen(kHardest);
    if (!summary.hardest.empty() && !style.paper)
        painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("красным — самые трудные вопросы"));
    if (!summary.hardest.empty() && style.paper) {
        // The marks themselves, drawn, before the words.
        const QString text = QStringLiteral("— самые трудные вопросы");
        // The words end at the right edge, and the marks are placed leftwards from where they
        // begin. With a line of 16, half is 5: the triangle's tip is 7 pixels before the words and
        // the hatched square starts 25 before them.
        const int start = legend.right() - painter.fontMetrics().horizontalAdvance(text);
        painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, text);
        const int half = line / 3;
        const int middle = legend.center().y();
        marker(painter, QPoint(start - half - half / 2, middle + half / 2), half);
        hatch(painter, QRect(start - 5 * half, middle - half, 2 * half, 2 * half));
    }
    painter.restore();
}

QString AnswerChartTitle(const ClassSummary& summary, QDate date) {
    // An invalid date gives an empty string, and the title then has no date at all.
    return AnswerChartTitle(summary, date.toString(QStringLiteral("dd.MM.yyyy")));
}

QString AnswerChartTitle(const ClassSummary& summary, const QString& dates) {
    QString title = QStringLiteral("Доля верных ответов по вопросам");
    // With no classes neither branch applies, and the title goes straight on to the date and the
    // counts.
    if (summary.classes == 1)
        title += summary.schoolClass.isEmpty() ? QStringLiteral(" — без класса")
                                               : QStringLiteral(" — класс ") + summary.schoolClass;
    else if (summary.classes > 1)
        title += QStringLiteral(" — все классы");
    if (!dates.isEmpty())
        title += QStringLiteral(", ") + dates;
    return title + QStringLiteral(" (%1)").arg(CountText(summary));
}

QImage AnswerChartImage(const ClassSummary& summary, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintAnswerChart(painter, image.rect(), summary);
    return image;
}

QByteArray AnswerChartPng(const ClassSummary& summary) {
    QByteArray png;
    // The buffer writes straight into png, so the array must outlive it, and it must be open
    // before the image is saved.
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
    // One arg() call with all three texts fills the places in a single pass, so the percent signs
    // inside the shares are not taken for places to fill.
    return QStringLiteral("Верных ответов: %1. Самые трудные: %2. Средний процент класса: %3.")
        .arg(shares.join(QStringLiteral(", ")),
             hardest.isEmpty() ? QStringLiteral("нет") : hardest.join(QStringLiteral(", ")),
             FormatAverage(summary.averagePercent));
}

AnswerChart::AnswerChart(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Диаграмма верных ответов"));
    // An empty summary from the start gives screen readers a description before the first results
    // are set.
    SetSummary({});
}

void AnswerChart::SetSummary(const ClassSummary& summary) {
    summary_ = summary;
    // The description is renewed together with the copy, so that what is read out matches what is
    // painted; update() only asks for a repaint, which comes later through paintEvent.
    setAccessibleDescription(AnswerChartText(summary_));
    update();
}

void AnswerChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintAnswerChart(painter, rect(), summary_);
}
