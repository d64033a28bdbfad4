/*
 * Turns percentages into school marks by three thresholds, and carries those thresholds between
 * text and the settings file. Storing writes the same comma-separated text that reading parses, so
 * a stored value passes the same checks as a typed one.
 */
#include "Marks.h"

#include <QSettings>
#include <QStringList>

// Tested from the highest threshold down, each inclusive: with the defaults 90 gives 5 and 89
// gives 4. The thresholds must descend, which ParseMarks ensures.
int MarkOf(int percent, const MarkThresholds& t) {
    if (percent >= t.five)
        return 5;
    if (percent >= t.four)
        return 4;
    if (percent >= t.three)
        return 3;
    return 2;
}

std::optional<MarkThresholds> ParseMarks(const QString& text, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<MarkThresholds> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Empty parts are kept: "90,,50" passes the count and fails as a number below, while
    // "90,70,50," has four parts and fails here.
    const QStringList parts = text.split(u',');
    if (parts.size() != 3)
        return fail(QStringLiteral("нужны три числа через запятую: на 5, на 4 и на 3 (%1)")
                        .arg(FormatMarks({})));
    int value[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        value[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || value[i] < 0 || value[i] > 100)
            return fail(QStringLiteral("«%1» — не процент от 0 до 100").arg(parts[i].trimmed()));
    }
    // Strictly descending, so "90,90,50" is refused: equal thresholds would leave a mark nobody
    // could get.
    if (!(value[0] > value[1] && value[1] > value[2]))
        return fail(QStringLiteral("порог на 5 должен быть выше порога на 4, а тот — выше порога "
                                   "на 3"));
    return MarkThresholds{value[0], value[1], value[2]};
}

QString FormatMarks(const MarkThresholds& t) {
    return QStringLiteral("%1,%2,%3").arg(t.five).arg(t.four).arg(t.three);
}

namespace {

// The one settings file of the journal, under the user's configuration folder.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("suvelar"),
                     QStringLiteral("suvelar-journal"));
}

const QString kMarksKey = QStringLiteral("marks/thresholds");

} // namespace

MarkThresholds StoredMarks() {
    const QString stored = settings().value(kMarksKey).toString();
    return ParseMarks(stored).value_or(MarkThresholds{});
}

QString StoreMarks(const MarkThresholds& thresholds) {
    QSettings stored = settings();
    stored.setValue(kMarksKey, FormatMarks(thresholds));
    // setValue changes only memory; the write happens here, so the status means something only
    // afterwards.
    stored.sync();
    // A file Qt could not parse is still written, with what it read of it kept.
    if (stored.status() != QSettings::AccessError)
        return {};
    return QStringLiteral("Пороги оценок не запомнятся: не удалось записать %1")
        .arg(stored.fileName());
}

double MarkCounts::average() const {
    const int n = total();
    // No pupils give 0 rather than a division by zero.
    if (n == 0)
        return 0;
    return double(2 * count[0] + 3 * count[1] + 4 * count[2] + 5 * count[3]) / n;
}

QString FormatMarkAverage(double average) {
    return QString::number(average, 'f', 1).replace(u'.', u',');
}
