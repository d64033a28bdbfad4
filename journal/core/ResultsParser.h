#pragma once
// A results file's bytes read back: the pupil, the answers and what shows the file was edited.
#include "QuestionBank.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

// Files larger than this are skipped unread: a results file is a few hundred bytes.
inline constexpr qint64 kMaxResultsFileSize = 64 * 1024;

// One pupil's results file.
struct PupilResult {
    QString file;        // the path as given or found
    QString pupil;       // line 1 without its final " класс", as written
    QString schoolClass; // the class as typed: the last word of pupil, with a number before it
    std::array<QString, kQuestionCount> answers;  // the pupil's answer column, as written
    std::array<QString, kQuestionCount> keyShown; // the correct-answer column, as written
    int correct = 0;                              // answers equal to the key
    int percent = 0;                              // the quiz's percentage of correct
    QString percentInFile;                        // the digits on line 25
    QStringList remarks; // what shows the file was edited or re-saved after the quiz wrote it
    QDateTime modified;  // the file's modification time, when read from a file

    // Whether the answer to question k (1..18) is the key's.
    bool Right(int k) const;
};

// The bytes of a results file as read: the pupil, or why the bytes are not a results file
// (then pupil.pupil still holds line 1's name when line 1 reads as a results file's, as in a
// file cut off: whose file it is).
struct ParsedResults {
    PupilResult pupil;
    QString reason; // empty when the bytes are a results file
    bool ok() const { return reason.isEmpty(); }
};
ParsedResults ParseResults(const QByteArray& bytes);

// The class on a results file's line 1 (without " класс"): its last word, joined with the word
// before it when that one is a number from 1 to 11 ("11 Б"); empty when line 1 has no blank.
QString SchoolClassOf(const QString& pupil);
