#pragma once
// Which option each question drew: the counts of 1 to 4 and of no answer, the key, the share
// right and the wrong option chosen most.
#include "Journal.h"

struct QuestionItem {
    int question = 0;           // 1..18
    int key = 0;                // the correct option, 1..4
    std::array<int, 4> chose{}; // how many chose option 1..4
    int none = 0;               // left unanswered
    int other = 0;              // a box edited to something else
    int pupils = 0;
    double rightShare() const { return pupils > 0 ? double(chose[size_t(key - 1)]) / pupils : 0; }
    // The wrong options chosen most (several when tied), none when nobody chose a wrong one.
    std::vector<int> likeliestWrong() const;
};

std::array<QuestionItem, kQuestionCount>
AnalyzeItems(const std::vector<const PupilResult*>& pupils);

// The item table's columns and a question's texts under them: Вопрос, Ключ, 1, 2, 3, 4,
// Без ответа, Другое, Верно, Чаще всего неверно.
QStringList ItemColumns();
QStringList ItemRow(const QuestionItem& item);
// "2" or "2, 4"; "—" when no wrong option was chosen.
QString LikeliestWrongText(const QuestionItem& item);
