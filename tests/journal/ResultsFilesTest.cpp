// The results files the engine's tests lay out are the quiz's own, byte for byte: the golden
// files its save is held to.
#include "ResultsFiles.h"
#include "EngineSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultsFiles, AsTheQuizSavesThem) {
    struct Case {
        const char* golden;
        Pass pass;
        BoxEdits edits;
    };
    const Case cases[] = {
        {"all_answered",
         {{QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"),
           QStringLiteral("10А")},
          "321214134312442313"},
         {}},
        {"ended_before_any_answer",
         {{QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("Петрович"),
           QStringLiteral("9Б")},
          "                  "},
         {}},
        {"no_names", {{}, "31122             "}, {}},
        // Boxes edited before saving; box 37, the percentage, the file does not take.
        {"edited_boxes",
         {{QStringLiteral("Сидорова-Петрова"), QStringLiteral("Анна Мария"), QString(),
           QStringLiteral("11 «Б»")},
          "311224131332442413"},
         {{1, QStringLiteral("1234567890")},
          {4, QString()},
          {5, QStringLiteral("Ω")},
          {20, QStringLiteral("ё")},
          {36, QStringLiteral("😀")},
          {37, QStringLiteral("55")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        EXPECT_EQ(savedByQuiz(c.pass, c.edits),
                  readFile(QStringLiteral(GOLDEN_DIR "/") + QString::fromLatin1(c.golden) +
                           QStringLiteral(".txt")));
    }
}

} // namespace
