/*
 * Tallies pupils' answers question by question and turns each tally into a row of table text.
 * AnalyzeItems fills the counts; ItemRow reads them back, partly through LikeliestWrongText and
 * likeliestWrong. No state is kept between calls.
 */
#include "ItemAnalysis.h"

#include <algorithm>
#include <cmath>

std::vector<int> QuestionItem::likeliestWrong() const {
    int most = 0;
    for (int option = 1; option <= 4; ++option)
        if (option != key)
            most = std::max(most, chose[size_t(option - 1)]);
    std::vector<int> options;
    // Without the check on most, a question where no wrong option was chosen would list all three,
    // tied at zero. With key 2 and counts 3, 10, 3, 1, most is 3 and the result is 1, 3.
    for (int option = 1; option <= 4 && most > 0; ++option)
        if (option != key && chose[size_t(option - 1)] == most)
            options.push_back(option);
    return options;
}

std::array<QuestionItem, kQuestionCount>
AnalyzeItems(const std::vector<const PupilResult*>& pupils) {
    std::array<QuestionItem, kQuestionCount> items;
    for (int k = 1; k <= kQuestionCount; ++k) {
        QuestionItem& item = items[size_t(k - 1)];
        item.question = k;
        item.key = QuestionAt(k).correct;
        item.pupils = int(pupils.size());
        for (const PupilResult* p : pupils) {
            const QString& answer = p->answers[size_t(k - 1)];
            // Each pupil adds to exactly one count, so chose, none and other sum to pupils: "3"
            // raises chose[2], "5" or "12" raises other.
            if (answer.isEmpty())
                ++item.none;
            else if (answer.size() == 1 && answer[0] >= u'1' && answer[0] <= u'4')
                ++item.chose[size_t(answer[0].unicode() - u'1')];
            else
                ++item.other;
        }
    }
    return items;
}

QStringList ItemColumns() {
    return {QStringLiteral("Вопрос"),     QStringLiteral("Ключ"),
            QStringLiteral("1"),          QStringLiteral("2"),
            QStringLiteral("3"),          QStringLiteral("4"),
            QStringLiteral("Без ответа"), QStringLiteral("Другое"),
            QStringLiteral("Верно, %"),   QStringLiteral("Чаще всего неверно")};
}

QString LikeliestWrongText(const QuestionItem& item) {
    QStringList options;
    for (int option : item.likeliestWrong())
        options << QString::number(option);
    return options.isEmpty() ? QStringLiteral("—") : options.join(QStringLiteral(", "));
}

// The cells must keep the order of ItemColumns.
QStringList ItemRow(const QuestionItem& item) {
    QStringList row = {QStringLiteral("А%1").arg(item.question), QString::number(item.key)};
    for (int count : item.chose)
        row << QString::number(count);
    // The share counts unanswered pupils too: 2 right of 3 gives 67.
    row << QString::number(item.none) << QString::number(item.other)
        << QString::number(int(std::lround(item.rightShare() * 100))) << LikeliestWrongText(item);
    return row;
}
