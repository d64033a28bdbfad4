#pragma once
// A pupil's results file written by the quiz's own writer, for the journal's tests.
#include "ResultsFile.h"
#include "ResultsFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// All answers right, an hour old: nothing here is being written.
inline void writePupil(const QString& path, const QString& surname) {
    QDir().mkpath(QFileInfo(path).path());
    ResultsSheet sheet{surname, QStringLiteral("Иван"), QString(), QStringLiteral("10А"), {}, {},
                       0};
    for (int k = 1; k <= kQuestionCount; ++k)
        sheet.answers[size_t(k - 1)] = sheet.correct[size_t(k - 1)] =
            QString::number(QuestionAt(k).correct);
    sheet.percent = 100;
    WriteResultsFile(path, sheet);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
}
