/*
 * Turns the question source into QuestionText records, and a record into one string to be read
 * aloud. ParseQuestions goes through the source once, line by line: a "== " heading opens a
 * question, part remembers which section the following lines belong to, and finish checks and
 * stores what was gathered. Spoken then numbers the options by their place in the list.
 */
#include "QuestionText.h"

QString QuestionText::Spoken() const {
    QString text = QStringLiteral("Вопрос %1. ").arg(number) + question;
    for (int i = 0; i < options.size(); ++i)
        text += QStringLiteral(" %1) ").arg(i + 1) + options.at(i);
    return text;
}

std::vector<QuestionText> ParseQuestions(const QString& source) {
    std::vector<QuestionText> questions;
    QuestionText current;
    enum { None, Question, Options } part = None;
    QStringList lines;

    // Resets the state whether or not the question was accepted, so nothing from a malformed one
    // leaks into the next.
    auto finish = [&] {
        current.question = lines.join(u' ').simplified();
        if (current.number > 0 && current.answer >= 1 && current.answer <= 4 &&
            current.options.size() == 4)
            questions.push_back(current);
        current = QuestionText();
        lines.clear();
        part = None;
    };

    for (const QString& raw : source.split(u'\n')) {
        const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
        if (line.startsWith(QStringLiteral("== "))) {
            // Number 0 means no question is open. A heading whose number does not parse also gives
            // 0, so its lines are skipped up to the next heading.
            if (current.number)
                finish();
            current.number = line.mid(3).trimmed().toInt();
        } else if (!current.number) {
            continue; // the header comments
        } else if (part == None && line.startsWith(QStringLiteral("answer:"))) {
            current.answer = line.mid(7).trimmed().toInt();
        } else if (part == None && line.startsWith(QStringLiteral("solution:"))) {
            continue; // never shown or spoken: it gives the answer away
        } else if (line == QStringLiteral("question:")) {
            part = Question;
        } else if (line == QStringLiteral("options:")) {
            part = Options;
        } else if (part == Question) {
            // Of the @ lines only the text of "@alt " is kept. A table row "| a | b |" becomes "a,
            // b;".
            if (line.startsWith(QStringLiteral("@alt ")))
                lines << line.mid(5);
            else if (line.startsWith(QStringLiteral("| ")))
                lines << line.mid(2)
                                 .chopped(line.endsWith(QStringLiteral(" |")) ? 2 : 0)
                                 .split(QStringLiteral(" | "))
                                 .join(QStringLiteral(", ")) +
                             u';'; // a table row, read cell by cell
            else if (!line.startsWith(u'@'))
                lines << line.trimmed();
        } else if (part == Options && line.size() > 2 && line.at(1) == u')') {
            // The character before the bracket is not checked or stored: options count in the
            // order they stand.
            current.options << line.mid(2).trimmed();
        }
    }
    // The last question has no heading after it to close it.
    if (current.number)
        finish();
    return questions;
}
