/*
 * Builds the lines of the results file as text, without line ends or encoding. Row and percentage
 * lines are joined from pieces that are also available singly, so a reader can match the same
 * fixed text around the values.
 */
#include "ResultsFormat.h"

#include <cmath>

QString ResultsHeader(const QString& surname, const QString& firstName, const QString& patronymic,
                      const QString& schoolClass) {
    return surname + u' ' + firstName + u' ' + patronymic + u' ' + schoolClass + ResultsHeaderEnd();
}

QString ResultsHeaderEnd() {
    return QStringLiteral(" класс");
}

QString ResultsDashLine() {
    return u' ' + QString(47, u'-');
}

QString ResultsHeading() {
    return QStringLiteral("|  № вопроса  |  Ваш ответ  |  Правильный ответ |");
}

// The padding keeps the first cell 14 characters wide with its bar: one digit and 5 spaces, or two
// digits and 4.
QString ResultsRowLabel(int k) {
    // Every row label has the Cyrillic А, whatever the grid's caption shows.
    return QStringLiteral("|      А") + QString::number(k) + QString(k < 10 ? 5 : 4, u' ') +
           QStringLiteral("|      ");
}

QString ResultsRowMiddle() {
    return QStringLiteral("      |         ");
}

QString ResultsRowEnd() {
    return QStringLiteral("         |");
}

// The columns meet the heading's bars when both texts are one character long.
QString ResultsRow(int k, const QString& answer, const QString& correct) {
    return ResultsRowLabel(k) + answer + ResultsRowMiddle() + correct + ResultsRowEnd();
}

QString ResultsPercentStart() {
    return QStringLiteral(" Процент выполнения ");
}

QString ResultsPercentLine(int percent) {
    return ResultsPercentStart() + QString::number(percent) + u'%';
}

// For example, 13 right answers give 72.2, so 72, and 5 give 27.8, so 28.
int PercentOf(int correctCount) {
    return int(std::nearbyint(double(correctCount) / 18 * 100));
}
