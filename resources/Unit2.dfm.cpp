// Stored description of the test window Form2.
#include "Descriptions.h"
#include "QuestionBank.h"

// Window descriptions, laid out by hand as the windows are.
// clang-format off
namespace {

// Caption boxes all share one place across and one size; only the height comes from the question's
// entry. Question 1's box alone starts shown.
void addQuestion(FormDescription& form, int k) {
    const Question& q = QuestionAt(k);
    const bool first = k == 1;
    form.controls.push_back({Kind::GroupBox, QStringLiteral("RadioGroup%1").arg(k),
                             QRect(704, q.groupTop, 121, 153),
                             QStringLiteral("Вопрос %1").arg(k), {}, first});
}

void addOptions(FormDescription& form, int k) {
    const Question& q = QuestionAt(k);
    for (int option = 1; option <= 4; ++option) {
        // Buttons are numbered through the whole test: option 1 of question 5 is 4 * 4 + 1 = 17,
        // and question 18 ends at 72.
        const int n = 4 * (k - 1) + option;
        // The rectangle is in the window's coordinates, not the caption box's, which is only 121
        // wide; the last field ties the button to its box by name.
        form.controls.push_back({Kind::RadioButton, QStringLiteral("RadioButton%1").arg(n),
                                 QRect(744, q.buttonTop + 32 * (option - 1), 33, 33),
                                 QString::number(option), {16, true}, k == 1, {}, false, {},
                                 {}, QStringLiteral("RadioGroup%1").arg(k)});
    }
}

} // namespace

FormDescription Form2Description() {
    FormDescription form{QStringLiteral("Form2"), QStringLiteral("Тест 1"), {221, 188}, {891, 699},
                  {}, {}};

    addQuestion(form, 1);
    addOptions(form, 1);
    form.controls.push_back({Kind::Panel, QStringLiteral("Panel1"), QRect(24, 16, 657, 593),
                             QStringLiteral("Panel1")});
    for (int k = 1; k <= kQuestionCount; ++k) {
        const Question& q = QuestionAt(k);
        // Placed inside Panel1, so left and top count from the panel's corner. Pictures of page 1
        // alone start shown.
        form.controls.push_back({Kind::Image, QStringLiteral("Image%1").arg(k),
                                 QRect(8, q.imageTop, 641, q.imageHeight), {}, {},
                                 q.page == 1, QStringLiteral("Panel1")});
    }
    // Questions 5 and 6 were laid out together: caption box 6 comes first, then box 5,
    // then the option buttons of both.
    for (int k = 2; k <= kQuestionCount; ++k) {
        if (k == 5) {
            addQuestion(form, 6);
            addQuestion(form, 5);
            addOptions(form, 5);
            addOptions(form, 6);
            // Together with the loop's own step this moves on to question 7, so question 6 is not
            // added twice.
            ++k;
            continue;
        }
        addQuestion(form, k);
        addOptions(form, k);
    }
    form.controls.push_back({Kind::Button, QStringLiteral("Button1"), QRect(248, 616, 225, 41),
                             QStringLiteral("Закончить тест"),
                             {19, true, false, QColor(0, 0, 0)}});
    return form;
}
// clang-format on
