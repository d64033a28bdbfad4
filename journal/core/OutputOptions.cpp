/*
 * Checks the output options in two passes, first each option by itself and then every pair, and
 * returns the message for the first conflict found, or an empty string.
 */
#include "OutputOptions.h"

#include "Output.h"

QString OutputsError(const QCommandLineParser& parser, const QList<QCommandLineOption>& outputs) {
    QStringList toStdout;
    for (const QCommandLineOption& option : outputs) {
        const QString name = QStringLiteral("--") + option.names().constFirst();
        const QStringList values = parser.values(option);
        if (values.size() > 1)
            return QStringLiteral("%1 указан %2 раза; нужен один файл")
                .arg(name)
                .arg(values.size());
        // An empty list means the option was left out and passes; "--csv=" gives one empty value
        // and is refused here.
        if (values.size() == 1 && values.front().isEmpty())
            return QStringLiteral("после %1 не указан файл (например, %1 %2, или «-» для "
                                  "стандартного вывода)")
                .arg(name, option.valueName());
        if (values.size() == 1 && IsStandardOutput(values.front()))
            toStdout << name;
    }
    if (toStdout.size() > 1)
        return QStringLiteral("в стандартный вывод можно писать только одно: %1")
            .arg(toStdout.join(QStringLiteral(" или ")));
    for (qsizetype i = 0; i < outputs.size(); ++i)
        for (qsizetype j = i + 1; j < outputs.size(); ++j) {
            // The last value is also the sole one, as repeats were refused above; it is empty for
            // an option left out, which the test below skips.
            const QString a = parser.value(outputs[i]);
            const QString b = parser.value(outputs[j]);
            if (!a.isEmpty() && !b.isEmpty() && !IsStandardOutput(a) && SameOutputFile(a, b))
                return QStringLiteral("--%1 и --%2 указаны в один файл %3")
                    .arg(outputs[i].names().constFirst(), outputs[j].names().constFirst(), a);
        }
    return {};
}
