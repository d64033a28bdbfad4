/*
 * Declares the command-line options that steer the analysis and carries their values into
 * AnalysisSettings. AnalysisOptions gives the definitions to add to a parser; once that parser has
 * processed the arguments, ReadAnalysisOptions checks what was set and leaves the other settings
 * as they were.
 */
#include "AnalysisOptions.h"

namespace {

// Used both to declare and to read an option, so the two cannot drift apart. The error texts spell
// the names out and must be changed along with them.
const QString kMarks = QStringLiteral("marks");
const QString kAttempts = QStringLiteral("attempts");
const QString kRoster = QStringLiteral("roster");
const QString kUntil = QStringLiteral("until");
const QString kClass = QStringLiteral("class");

} // namespace

// The default marks in the help are formatted from a default MarkThresholds, so the text follows
// if those change.
QList<QCommandLineOption> AnalysisOptions() {
    return {
        {kMarks,
         QStringLiteral("Пороги оценок 5, 4 и 3 в процентах (по умолчанию %1).")
             .arg(FormatMarks({})),
         QStringLiteral("N5,N4,N3")},
        {kAttempts,
         QStringLiteral("Какая попытка ученика засчитывается: best — лучшая (по умолчанию), "
                        "last — последняя, first — первая."),
         QStringLiteral("best|last|first")},
        {kRoster,
         QStringLiteral("Список класса: по ученику в строке, класс после табуляции или «;»."),
         QStringLiteral("FILE")},
        {kUntil, QStringLiteral("Конец урока: файлы, изменённые позже, отмечаются."),
         QStringLiteral("\"ГГГГ-ММ-ДД ЧЧ:ММ\"")},
        {kClass,
         QStringLiteral("Только ученики этого класса, во всех выводах. Класс сравнивается без "
                        "пробелов и регистра, Ё как Е, латинские буквы, похожие на русские, как "
                        "русские: 7a, «7 А» и 7А — один класс."),
         QStringLiteral("КЛАСС")},
    };
}

// Returns an empty text on success, else the message for the first wrong option in the order
// below. Settings are filled as it goes, so after an error those already read stay changed.
QString ReadAnalysisOptions(const QCommandLineParser& parser, AnalysisSettings& settings) {
    if (parser.isSet(kMarks)) {
        QString why;
        const auto marks = ParseMarks(parser.value(kMarks), &why);
        if (!marks)
            return QStringLiteral("--marks: ") + why;
        settings.marks = *marks;
    }
    if (parser.isSet(kAttempts)) {
        const auto rule = ParseAttemptRule(parser.value(kAttempts));
        if (!rule)
            return QStringLiteral("--attempts: «%1» — ни best, ни last, ни first")
                .arg(parser.value(kAttempts));
        settings.attempts = *rule;
    }
    if (parser.isSet(kUntil)) {
        const auto end = ParseLessonEnd(parser.value(kUntil));
        if (!end)
            return QStringLiteral("--until: «%1» — не время вида 2026-12-16 10:45")
                .arg(parser.value(kUntil));
        settings.lessonEnd = *end;
    }
    if (parser.isSet(kClass)) {
        // Takes all the values, because value() would quietly give the last one if the option were
        // repeated.
        const QStringList classes = parser.values(kClass);
        if (classes.size() > 1)
            return QStringLiteral("--class указан %1 раза; нужен один класс").arg(classes.size());
        if (classes.front().trimmed().isEmpty())
            return QStringLiteral("после --class не указан класс (например, --class 7А)");
        // Kept as typed; Analyze makes the key that it is compared by.
        settings.onlyClass = classes.front();
    }
    // Comes last, so a mistake in another option is reported before the file is read.
    if (parser.isSet(kRoster)) {
        QString why;
        // A failed read leaves the list unset, and rosterFile is then not touched.
        settings.roster = ReadRoster(parser.value(kRoster), &why);
        if (!settings.roster)
            return QStringLiteral("--roster: ") + why;
        settings.rosterFile = parser.value(kRoster);
    }
    return {};
}
