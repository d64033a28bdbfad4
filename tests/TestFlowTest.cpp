// Answering, pages and finishing: what each option click and "Закончить тест" change.
#include "QuizFixture.h"

#include "QuestionBank.h"

#include <QEvent>
#include <QTest>

namespace {

// Records visibility changes of the test window's controls and text changes of the answer
// boxes, in the order they happen.
class EffectLog : public QObject {
public:
    EffectLog() {
        for (QObject* child : Form2->ClientArea()->findChildren<QWidget*>())
            child->installEventFilter(this);
        for (int n = 1; n <= 36; ++n) {
            TEdit* box = Form1->Edit[size_t(n)];
            connect(box, &QLineEdit::textChanged, this, [this, box](const QString& text) {
                entries << box->objectName() + QStringLiteral("=") + text;
            });
        }
    }
    QStringList entries;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent)
            entries << QStringLiteral("+") + watched->objectName();
        else if (event->type() == QEvent::HideToParent)
            entries << QStringLiteral("-") + watched->objectName();
        return false;
    }
};

void choose(int k, int option) {
    Form2->RadioButton[size_t(4 * (k - 1) + option)]->click();
}

int currentQuestion() {
    for (int k = 1; k <= kQuestionCount; ++k)
        if (Form2->RadioGroup[size_t(k)]->isVisibleTo(Form2))
            return k;
    return 0;
}

using TestFlow = QuizFixture;

TEST_F(TestFlow, WrongAnswerOnLastQuestionOfPageHasItsEffectsInOrder) {
    choose(1, 3);
    choose(2, 1);
    EffectLog log;
    choose(3, 2); // RadioButton10: question 3, option 2; the right one is 1
    EXPECT_EQ(log.entries,
              QStringList({QStringLiteral("+Image4"), QStringLiteral("+Image5"),
                           QStringLiteral("-RadioGroup3"), QStringLiteral("-RadioButton9"),
                           QStringLiteral("-RadioButton10"), QStringLiteral("-RadioButton11"),
                           QStringLiteral("-RadioButton12"), QStringLiteral("+RadioGroup4"),
                           QStringLiteral("+RadioButton13"), QStringLiteral("+RadioButton14"),
                           QStringLiteral("+RadioButton15"), QStringLiteral("+RadioButton16"),
                           QStringLiteral("Edit5=2"), QStringLiteral("Edit6=1")}));
    EXPECT_EQ(CorrectCount, 2);
}

TEST_F(TestFlow, EveryOptionButtonAnswersItsQuestionAndOption) {
    // Walk the test choosing option (k mod 4)+1; each answer must land in its own boxes.
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        ASSERT_EQ(currentQuestion(), k);
        const int option = k % 4 + 1;
        right += option == QuestionAt(k).correct;
        choose(k, option);
        EXPECT_EQ(Form1->Edit[size_t(2 * k - 1)]->text(), QString::number(option)) << k;
        EXPECT_EQ(Form1->Edit[size_t(2 * k)]->text(), QString::number(QuestionAt(k).correct));
        EXPECT_EQ(CorrectCount, right) << k;
    }
    EXPECT_EQ(currentQuestion(), 0);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Form1->Edit[37]->text(), QString::number(qRound(right * 100.0 / 18)));
}

TEST_F(TestFlow, AllRightGivesHundredAndShowsWholeGrid) {
    Form1->N3->trigger();
    for (int k = 1; k <= kQuestionCount; ++k)
        choose(k, QuestionAt(k).correct);
    EXPECT_EQ(CorrectCount, 18);
    EXPECT_EQ(Percent, 100);
    EXPECT_EQ(Form1->Edit[37]->text(), QStringLiteral("100"));
    EXPECT_FALSE(Form2->isVisible());
    for (int n = 1; n <= 26; ++n)
        EXPECT_TRUE(Form1->Label[size_t(n)]->isVisible()) << n;
    for (int n = 1; n <= 37; ++n)
        EXPECT_TRUE(Form1->Edit[size_t(n)]->isVisible()) << n;
    EXPECT_TRUE(Form1->Button2->isVisible());
}

TEST_F(TestFlow, PercentFollowsTheCountTable) {
    const char* expected[] = {"0",  "6",  "11", "17", "22", "28", "33", "39", "44", "50",
                              "56", "61", "67", "72", "78", "83", "89", "94", "100"};
    for (int count = 0; count <= 18; ++count) {
        CorrectCount = count;
        Form2->Button1->click();
        EXPECT_EQ(Form1->Edit[37]->text(), QString::fromLatin1(expected[count])) << count;
        EXPECT_EQ(Percent, QString::fromLatin1(expected[count]).toInt());
    }
}

TEST_F(TestFlow, SelectedButtonClickedAgainAnswersNothing) {
    choose(1, 2);
    Form2->RadioButton[2]->click(); // hidden now, still selected
    EXPECT_EQ(currentQuestion(), 2);
    EXPECT_EQ(Form1->Edit[3]->text(), QString());
    EXPECT_EQ(CorrectCount, 0);
}

// A click anywhere in an option's 33 x 33 box answers with it, corners and edges included.
TEST_F(TestFlow, ClickAnywhereInTheOptionBoxAnswers) {
    const QPoint points[] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}, {16, 1}, {16, 31}, {30, 16}};
    int k = 1;
    for (const QPoint& point : points) {
        TRadioButton* option = Form2->RadioButton[size_t(4 * (k - 1) + 2)];
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, option->mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(option, &event);
        }
        EXPECT_EQ(Form1->Edit[size_t(2 * k - 1)]->text(), QStringLiteral("2"))
            << "question " << k << " clicked at " << point.x() << "," << point.y();
        EXPECT_EQ(currentQuestion(), ++k);
    }
}

// Questions 6 and 7, and 17 and 18, have their options at the same place: the second press of
// a double-click lands on the next question's option. It must answer nothing; a click of its
// own after it still does.
TEST_F(TestFlow, DoubleClickAnswersOneQuestion) {
    Form1->N3->trigger();
    for (const int k : {6, 17}) {
        while (currentQuestion() < k)
            choose(currentQuestion(), 1);
        TRadioButton* first = Form2->RadioButton[size_t(4 * (k - 1) + 3)];
        TRadioButton* next = Form2->RadioButton[size_t(4 * k + 3)];
        ASSERT_EQ(first->geometry(), next->geometry()) << k;
        const QPoint at = first->mapTo(Form2, first->rect().center());
        QTest::mouseDClick(Form2->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(Form1->Edit[size_t(2 * k - 1)]->text(), QStringLiteral("3")) << k;
        EXPECT_EQ(Form1->Edit[size_t(2 * k + 1)]->text(), QString()) << k;
        EXPECT_EQ(currentQuestion(), k + 1);
        QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(Form1->Edit[size_t(2 * k + 1)]->text(), QStringLiteral("3")) << k;
    }
}

TEST_F(TestFlow, KeyboardSelectionAnswersToo) {
    Form1->N3->trigger();
    Form2->activateWindow();
    Form2->RadioButton[3]->setFocus();
    pressKey(Form2->RadioButton[3], Qt::Key_Space);
    EXPECT_EQ(currentQuestion(), 2);
    EXPECT_EQ(CorrectCount, 1);
}

// The whole test by keys alone, sent where the keyboard focus is: the first option has it when
// the window comes up, Down moves to the chosen one, Space answers. Each answer leaves the
// focus on the next question's first option; Tab goes to "Закончить тест" and Shift+Tab back.
TEST_F(TestFlow, KeysAloneTakeTheWholeTest) {
    Form1->N3->trigger();
    ASSERT_TRUE(activate(Form2));
    const auto press = [](int key) {
        QWidget* focus = QApplication::focusWidget();
        pressKey(focus ? focus : Form2, key);
    };
    // By name, so that a failure tells where the focus went.
    const auto focused = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string("nothing");
    };
    const auto name = [](QWidget* w) { return w->objectName().toStdString(); };

    // The window's first control in the Tab order takes the keyboard as it comes up.
    int right = 0;
    for (int k = 1; k <= kQuestionCount; ++k) {
        TRadioButton* const* options = &Form2->RadioButton[size_t(4 * (k - 1) + 1)];
        ASSERT_EQ(focused(), name(options[0])) << "question " << k;
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), name(Form2->Button1)) << "question " << k;
        press(Qt::Key_Backtab);
        ASSERT_EQ(focused(), name(options[0])) << "question " << k;

        const int option = k % 4 + 1;
        for (int i = 1; i < option; ++i)
            press(Qt::Key_Down);
        ASSERT_EQ(focused(), name(options[option - 1])) << "question " << k;
        EXPECT_EQ(currentQuestion(), k) << "moving among unselected options answers nothing";
        press(Qt::Key_Space);
        right += option == QuestionAt(k).correct;
        EXPECT_EQ(Form1->Edit[size_t(2 * k - 1)]->text(), QString::number(option)) << k;
    }
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(CorrectCount, right);
    EXPECT_TRUE(Form1->Button2->isVisible());
}

TEST_F(TestFlow, EarlyFinishThenResumeThenFinishAgain) {
    Form1->N3->trigger();
    Form2->Button1->setFocus(); // finished from the keyboard
    Form2->Button1->click();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Percent, 0);
    EXPECT_EQ(Form1->Edit[37]->text(), QStringLiteral("0"));
    for (int n = 1; n <= 36; ++n)
        EXPECT_TRUE(Form1->Edit[size_t(n)]->text().isEmpty());

    // Shown again, the test goes on from where it was, the keyboard back on the question.
    Form1->N3->trigger();
    EXPECT_EQ(currentQuestion(), 1);
    EXPECT_EQ(Form2->focusWidget(), Form2->Option(1, 1));
    Form2->Button1->click();
    EXPECT_EQ(Percent, 0); // nothing answered in between: the same percentage
    Form1->N3->trigger();
    choose(1, 3);
    choose(2, 4);
    Form2->Button1->click();
    EXPECT_EQ(Percent, 6);
    EXPECT_EQ(Form1->Edit[37]->text(), QStringLiteral("6"));
    EXPECT_EQ(currentQuestion(), 3);
}

// "Закончить тест" and "Сохранить результаты" answer Enter and keypad Enter as they answer
// Space, once they have the keyboard.
TEST_F(TestFlow, EnterPressesTheFocusedButtonAsSpaceDoes) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Space, Qt::NoModifier},
                 {Qt::Key_Return, Qt::NoModifier},
                 {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& c : cases) {
        const std::string name = QKeySequence(c.key).toString().toStdString();
        Form1->N3->trigger();
        ASSERT_TRUE(activate(Form2));
        Form2->Button1->setFocus();
        QTest::keyClick(Form2->Button1, c.key, c.modifiers);
        EXPECT_FALSE(Form2->isVisible()) << name << " did not finish the test";

        ASSERT_TRUE(activate(Form1));
        Form1->Button2->setFocus();
        ModalScript script;
        script.then([](QDialog* d) { d->reject(); });
        QTest::keyClick(Form1->Button2, c.key, c.modifiers);
        ASSERT_EQ(script.seen().size(), 1u) << name << " did not open the save dialog";
        EXPECT_EQ(script.seen().front().title, QStringLiteral("Сохранить как..."));
    }
}

TEST_F(TestFlow, AfterLastQuestionOnlyPicturesAndFinishRemain) {
    for (int k = 1; k <= kQuestionCount; ++k)
        choose(k, 1);
    const int percent = Percent;
    Form1->N3->trigger();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(currentQuestion(), 0);
    for (int n = 1; n <= 72; ++n)
        EXPECT_FALSE(Form2->RadioButton[size_t(n)]->isVisibleTo(Form2)) << n;
    EXPECT_TRUE(Form2->Button1->isVisibleTo(Form2));
    Form2->Button1->click();
    EXPECT_EQ(Percent, percent);
}

TEST_F(TestFlow, ClosingTestWindowMidTestKeepsItsPlace) {
    Form1->N3->trigger();
    choose(1, 3);
    choose(2, 2);
    Form2->close();
    EXPECT_FALSE(Form1->Button2->isVisible());
    Form1->N3->trigger();
    EXPECT_EQ(currentQuestion(), 3);
    EXPECT_EQ(CorrectCount, 1);
    EXPECT_EQ(Form1->Edit[4]->text(), QStringLiteral("1"));
}

TEST_F(TestFlow, RegistrationDuringTestTouchesNothingElse) {
    Form1->N3->trigger();
    choose(1, 3);
    ModalScript script;
    for (int i = 0; i < 4; ++i)
        script.then(typeAndEnter(QStringLiteral("Х")));
    script.then(pressButton(QStringLiteral("&No")));
    Form1->N1Click();
    EXPECT_EQ(CorrectCount, 1);
    EXPECT_EQ(currentQuestion(), 2);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Surname, QStringLiteral("Х"));
}

// Which picture the panel shows in each band of rows, page by page.
TEST_F(TestFlow, PagesStackPicturesIntoTheirBands) {
    const struct {
        int page;
        std::vector<std::pair<int, int>> rowsAndImage; // a panel row and the picture seen there
    } pages[] = {
        {1, {{0, 1}, {207, 1}, {208, 2}, {455, 2}, {456, 3}, {592, 3}}},
        {2, {{0, 4}, {207, 4}, {208, 5}, {592, 5}}},
        {3, {{0, 6}, {592, 6}}},
        {4, {{0, 7}, {159, 7}, {160, 8}, {279, 8}, {280, 9}, {592, 9}}},
        {5, {{0, 10}, {447, 10}, {448, 11}, {592, 11}}},
        {6, {{0, 12}, {247, 12}, {248, 13}, {592, 13}}},
        {7, {{0, 14}, {311, 14}, {312, 15}, {463, 15}, {464, 16}, {592, 16}}},
        {8, {{0, 17}, {560, 17}, {561, 16}, {592, 16}}},
        {9, {{0, 18}, {560, 18}, {561, 16}, {592, 16}}},
    };
    int answered = 0;
    for (const auto& p : pages) {
        while (answered < kQuestionCount && QuestionAt(answered + 1).page < p.page)
            choose(++answered, 1);
        for (const auto& [row, image] : p.rowsAndImage) {
            for (int column : {8, 648}) {
                QWidget* seen = Form2->Panel1->childAt(column, row);
                ASSERT_NE(seen, nullptr) << "page " << p.page << " row " << row;
                EXPECT_EQ(seen->objectName(), QStringLiteral("Image%1").arg(image))
                    << "page " << p.page << " row " << row << " column " << column;
            }
        }
        // The panel's face shows beside the pictures, never its caption under them.
        EXPECT_EQ(Form2->Panel1->childAt(7, 100), nullptr);
        EXPECT_EQ(Form2->Panel1->childAt(649, 100), nullptr);
    }
}

TEST_F(TestFlow, OptionButtonsStandInTheirCaptionBoxes) {
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QRect group = Form2->RadioGroup[size_t(k)]->geometry();
        EXPECT_EQ(group, QRect(704, QuestionAt(k).groupTop, 121, 153)) << k;
        const int offset = k == 3 ? 8 : 16;
        for (int o = 1; o <= 4; ++o)
            EXPECT_EQ(Form2->RadioButton[size_t(4 * (k - 1) + o)]->geometry(),
                      QRect(744, group.top() + offset + 32 * (o - 1), 33, 33))
                << k << "/" << o;
    }
}

} // namespace
