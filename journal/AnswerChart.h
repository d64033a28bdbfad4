#pragma once
// The bar chart of the share of right answers for each question, the hardest in red and the
// class average as a dashed line: on screen, and as a picture for export.
#include "Journal.h"

#include <QImage>
#include <QWidget>

class QPainter;

void PaintAnswerChart(QPainter& painter, const QRect& area, const ClassSummary& summary);
QImage AnswerChartImage(const ClassSummary& summary, QSize size = {960, 420});
QByteArray AnswerChartPng(const ClassSummary& summary);
// What the chart shows, in words: for a screen reader and the tests.
QString AnswerChartText(const ClassSummary& summary);

class AnswerChart : public QWidget {
    Q_OBJECT

public:
    explicit AnswerChart(QWidget* parent = nullptr);
    void SetSummary(const ClassSummary& summary);
    const ClassSummary& Summary() const { return summary_; }
    QSize sizeHint() const override { return {760, 300}; }
    QSize minimumSizeHint() const override { return {480, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClassSummary summary_;
};
