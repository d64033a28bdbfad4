#pragma once
// The results file as it is meant to read, line by line, from the pupil's four texts, the
// texts of the answer boxes and the percentage.
#include <QString>
#include <QStringList>

// names: surname, first name, patronymic, class. box[n] is the text of Edit n (1..36).
inline QStringList ExpectedResultsLines(const QString (&names)[4], const QString* box,
                                        int percent) {
    const QString dashes = u' ' + QString(47, u'-');
    QStringList lines = {
        names[0] + u' ' + names[1] + u' ' + names[2] + u' ' + names[3] + QStringLiteral(" класс"),
        QString(), dashes, QStringLiteral("|  № вопроса  |  Ваш ответ  |  Правильный ответ |"),
        dashes};
    for (int k = 1; k <= 18; ++k) {
        // The second bar stands in column 15 whatever the number's length.
        QString label = QStringLiteral("|      А") + QString::number(k);
        label += QString(14 - label.size(), u' ') + QStringLiteral("|      ");
        lines << label + box[2 * k - 1] + QStringLiteral("      |         ") + box[2 * k] +
                     QStringLiteral("         |");
    }
    lines << dashes << QStringLiteral(" Процент выполнения ") + QString::number(percent) + u'%';
    return lines;
}
