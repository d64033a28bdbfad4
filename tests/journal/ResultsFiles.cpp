/*
 * Builds the bytes of results files in memory and puts them on disk for the journal's tests. Both
 * byte builders end in one layout routine, which fills numbered boxes, applies the edits, joins
 * the lines and encodes them as Windows-1251. The folder and pupil helpers pass such bytes to the
 * common file writer, whose fatal assertion ends only that call, so its caller runs on.
 */
#include "ResultsFiles.h"

#include "Cp1251.h"
#include "QuestionBank.h"
#include "ResultsFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

QByteArray savedWithHeader(const QString& header, const char* options, const BoxEdits& edits) {
    // The boxes as the quiz fills them when the test ends: an answered question's option and
    // the key's, nothing for one left unanswered.
    // Box 37 is the percentage shown, which the file does not take: it writes the quiz's own.
    std::array<QString, 2 * kQuestionCount + 2> boxes;
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        // A blank leaves both of the question's boxes empty and adds nothing to the count; options
        // must hold kQuestionCount characters.
        if (options[k - 1] == ' ')
            continue;
        const int option = options[k - 1] - '0';
        boxes[size_t(2 * k - 1)] = QString::number(option);
        boxes[size_t(2 * k)] = QString::number(QuestionAt(k).correct);
        // For kIvanov, question 2 puts "2" in box 3 and "1" in box 4, and is not counted.
        right += option == QuestionAt(k).correct ? 1 : 0;
    }
    // Applied after the count, so an edited answer changes its row but not the percentage; at()
    // throws for a box outside the array.
    for (const auto& [box, text] : edits)
        boxes.at(size_t(box)) = text;
    QStringList lines = {header + ResultsHeaderEnd(), QString(), ResultsDashLine(),
                         ResultsHeading(), ResultsDashLine()};
    for (int k = 1; k <= kQuestionCount; ++k)
        lines << ResultsRow(k, boxes[size_t(2 * k - 1)], boxes[size_t(2 * k)]);
    // The empty last item makes the join end the file with a line break.
    lines << ResultsDashLine() << ResultsPercentLine(PercentOf(right)) << QString();
    return QByteArray::fromStdString(cp1251::encode(lines.join(QStringLiteral("\r\n"))));
}

QByteArray savedByQuiz(const Pass& pass, const BoxEdits& edits) {
    const QString line1 = ResultsHeader(pass.names[0], pass.names[1], pass.names[2], pass.names[3]);
    // The ending is cut off because savedWithHeader appends it again.
    return savedWithHeader(line1.chopped(ResultsHeaderEnd().size()), pass.options, edits);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QString writeSchool(const QTemporaryDir& dir) {
    const QString root = dir.filePath(QStringLiteral("школа"));
    const std::pair<const char*, QString> files[] = {
        {"11 Б/Сидоров.txt", QStringLiteral("Сидоров Ян 11 Б")},
        {"7а/Яковлев.txt", QStringLiteral("Яковлев Ян 7A")}, // Latin A
        {"7а/Абрамов.txt", QStringLiteral("Абрамов Ян 7 а")},
        {"7а/Ковалёв.txt", QStringLiteral("Koвалёв Иван 7А")}, // Latin K and o
        {"7б/Борисов.txt", QStringLiteral("Борисов Ян 7Б")},
        {"Петров.txt", QStringLiteral("Петров")},
    };
    for (const auto& [path, header] : files)
        writeFile(root + u'/' + QString::fromUtf8(path), savedWithHeader(header, kAllRight));
    return root;
}

void writePupil(const QString& path, const QString& surname) {
    writeFile(path,
              savedByQuiz({{surname, QStringLiteral("Иван"), QString(), QStringLiteral("10А")},
                           kAllRight}));
    // ReadWrite keeps the bytes just written, where WriteOnly alone would truncate them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
}
