#pragma once
// Results files for the journal's tests, laid out line by line by the quiz's own layout
// (ResultsFormat) as the quiz saves them: no quiz window is driven to make one.
#include <QByteArray>
#include <QString>

class QTemporaryDir;
#include <utility>
#include <vector>

// The options a pupil chose, one digit a question; a blank is a question left unanswered
// (the test ended early there).
struct Pass {
    QString names[4]; // surname, first name, patronymic, class
    const char* options;
};

// Every answer right.
inline const char* const kAllRight = "311224131332442413";

// A pupil with 16 right: А2 and А5 wrong.
inline const Pass kIvanov = {{QStringLiteral("Иванов"), QStringLiteral("Иван"),
                              QStringLiteral("Иванович"), QStringLiteral("10А")},
                             "321244131332442413"};

// The results page's boxes as the quiz numbers them: question k's answer is box 2k - 1, its
// correct answer box 2k.
using BoxEdits = std::vector<std::pair<int, QString>>;

// The file the quiz writes after that pass, with the boxes then edited as given (box number,
// text) before saving.
QByteArray savedByQuiz(const Pass& pass, const BoxEdits& edits = {});
// The same with line 1 the text given before " класс": names and classes typed in ways the
// quiz's four boxes would not join them.
QByteArray savedWithHeader(const QString& header, const char* options, const BoxEdits& edits = {});

// Writes the bytes at the path, its folders made.
void writeFile(const QString& path, const QByteArray& bytes);

// A school's folder in dir: three classes typed several ways, a name with Latin look-alikes, a
// pupil without a class. The files come in no particular order. Returns the folder's path.
QString writeSchool(const QTemporaryDir& dir);

// A pupil of 10А with every answer right, the file as the quiz writes it and an hour old:
// nothing here is being written.
void writePupil(const QString& path, const QString& surname);
