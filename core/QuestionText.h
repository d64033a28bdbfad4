#pragma once
// The questions as words, from the one source file that the pictures are rendered from, so
// that what a screen reader says is what the scan shows.
#include <QString>
#include <QStringList>
#include <vector>

struct QuestionText {
    int number = 0;
    int answer = 0;   // the right option, 1..4
    QString question; // printed lines, figures replaced by their descriptions
    QStringList options;

    // What a screen reader is given for the question's picture.
    QString Spoken() const;
};

// Parses the "== N / answer: / solution: / question: / options:" format; a malformed
// question is left out.
std::vector<QuestionText> ParseQuestions(const QString& source);
