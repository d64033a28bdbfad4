#pragma once
// The bar chart of the share of right answers for each question, the hardest in red and the
// class average as a dashed line: on screen, and as a picture for export.
#include "ClassSummary.h"

#include <QDate>
#include <QImage>
#include <QWidget>

class QPainter;

// "Доля верных ответов по вопросам — класс 11 Б, 16.12.2026 (учеников: 11, файлов: 13)".
QString AnswerChartTitle(const ClassSummary& summary, QDate date = QDate::currentDate());
// The same with the date as given: a day, or a span of days.
QString AnswerChartTitle(const ClassSummary& summary, const QString& dates);

// How the chart is drawn. On paper the hardest questions' bars are hatched, not only red: a
// black-and-white printer turns red and blue into much the same grey.
struct AnswerChartStyle {
    bool paper = false;
    QString title; // empty: AnswerChartTitle with today's date
};
void PaintAnswerChart(QPainter& painter, const QRect& area, const ClassSummary& summary,
                      const AnswerChartStyle& style = {});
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
    QSize minimumSizeHint() const override { return {480, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClassSummary summary_;
};
