// What a screen reader is given: roles and names of the windows and boxes, the reading order
// of the test window page by page, and the names and labels of the results grid. These
// tests run with a home folder of their own (the save dialog).
#include "QuizFixture.h"

#include "Dialogs.h"
#include "QuestionBank.h"
#include "QuestionText.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <functional>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(found, nullptr);
    return found;
}

bool onScreen(const QAccessibleInterface* node) {
    const QAccessible::State state = node->state();
    return !state.invisible && !state.offscreen;
}

// What is read walking a window as a screen reader does: the names of what is on screen,
// depth first in the tree's order. A hidden control met on the way goes to hidden.
QStringList walk(QAccessibleInterface* node, QStringList* hidden) {
    QStringList read;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child->state().invisible)
            *hidden << child->object()->objectName();
        if (!onScreen(child))
            continue;
        if (const QString name = child->text(QAccessible::Name); !name.isEmpty())
            read << name;
        read << walk(child, hidden);
    }
    return read;
}

// The targets of a control's relations of one kind, by object name.
QStringList related(QObject* object, QAccessible::Relation kind) {
    QStringList names;
    for (const auto& [target, relation] : accessible(object)->relations(kind))
        names << target->object()->objectName();
    return names;
}

using Accessibility = QuizFixture;

TEST_F(Accessibility, WindowsAreFramesNamedByTheirTitles) {
    Form2->Show();
    for (TForm* form : {static_cast<TForm*>(Form1), static_cast<TForm*>(Form2)}) {
        QAccessibleInterface* window = accessible(form);
        EXPECT_EQ(window->role(), QAccessible::Window) << form->objectName().toStdString();
        EXPECT_EQ(window->text(QAccessible::Name), form->windowTitle());
    }
}

// Messages are alerts, read whole on opening with the kind of their icon in words; the
// prompts and the save dialog are dialogs. Each is named by its title.
TEST_F(Accessibility, BoxesAreAlertsOrDialogsNamedByTheirTitles) {
    const struct {
        const char* title;
        std::function<void()> open;
        QAccessible::Role role;
        const char* kind; // the icon's, as read; none for a dialog
    } boxes[] = {
        {"Information",
         [] {
             MessageDlg(QStringLiteral("?"), mtInformation, {mbYes, mbNo});
         },
         QAccessible::AlertMessage, "Информация"},
        {"Warning", [] { MessageDlg(QStringLiteral("!"), mtWarning, {mbOK}); },
         QAccessible::AlertMessage, "Предупреждение"},
        {"Suvelar", [] { ShowErrorBox(QStringLiteral("Suvelar"), QStringLiteral("Ошибка.")); },
         QAccessible::AlertMessage, "Ошибка"},
        {"Регистрация: 1 шаг из 4",
         [] { InputBox(QStringLiteral("Регистрация: 1 шаг из 4"), QStringLiteral("Введите"), {}); },
         QAccessible::Dialog, nullptr},
        {"Сохранить как...", [] { Form1->SaveDialog1->Execute(); }, QAccessible::Dialog, nullptr},
    };
    for (const auto& box : boxes) {
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QStringList text; // what the box reads as text, in its order
        ModalScript script;
        script.then([&](QDialog* dialog) {
            QAccessibleInterface* window = accessible(dialog);
            role = window->role();
            name = window->text(QAccessible::Name);
            for (int i = 0; i < window->childCount(); ++i)
                if (window->child(i)->role() == QAccessible::StaticText)
                    text << window->child(i)->text(QAccessible::Name);
            dialog->done(0);
        });
        box.open();
        ASSERT_TRUE(script.done()) << box.title;
        EXPECT_EQ(role, box.role) << box.title;
        EXPECT_EQ(name, QString::fromUtf8(box.title));
        if (box.kind) {
            EXPECT_EQ(text.value(0), QString::fromUtf8(box.kind)) << box.title;
        }
    }
}

TEST_F(Accessibility, TestWindowReadsItsPageThenTheQuestionThenItsOptions) {
    Form1->N3Click();
    QAccessibleInterface* window = accessible(Form2);
    const auto page = [](int p) {
        QStringList texts;
        for (int k = 1; k <= kQuestionCount; ++k)
            if (QuestionAt(k).page == p)
                texts << accessible(Form2->Image[size_t(k)])->text(QAccessible::Name);
        return texts;
    };
    const QStringList end = {QStringLiteral("Закончить тест")};
    QFile source(QStringLiteral(":/questions.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const std::vector<QuestionText> texts = ParseQuestions(QString::fromUtf8(source.readAll()));
    ASSERT_EQ(texts.size(), size_t(kQuestionCount));
    for (int k = 1; k <= kQuestionCount; ++k) {
        // The caption box reads its question, then holds the options, each read as its answer.
        const QuestionText& text = texts[size_t(k - 1)];
        QStringList expected = page(QuestionAt(k).page);
        expected << QStringLiteral("Вопрос %1. ").arg(k) + text.question;
        for (int i = 1; i <= 4; ++i)
            expected << text.SpokenOption(i);
        expected << end;
        // On pages 8 and 9 a strip of question 16's picture still shows below the new one;
        // it is not read again.
        QStringList hidden;
        EXPECT_EQ(walk(window, &hidden), expected) << "question " << k;
        EXPECT_TRUE(hidden.isEmpty()) << k << ": " << hidden.join(u' ').toStdString();
        Form2->RadioButton[size_t(4 * (k - 1) + 1 + k % 4)]->click();
    }
    EXPECT_FALSE(Form2->isVisible());
    Form1->N3Click();
    QStringList hidden;
    EXPECT_EQ(walk(window, &hidden), page(9) << end);
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(u' ').toStdString();
}

// An option is read inside its question's caption box, as an option button of four, with
// its question's caption kept as its description; what is shown stays "1" to "4".
TEST_F(Accessibility, OptionsAreReadInsideTheirQuestion) {
    Form1->N3Click();
    for (const int k : {1, 5, 6, 18}) {
        QAccessibleInterface* group = accessible(Form2->RadioGroup[size_t(k)]);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_TRUE(group->text(QAccessible::Name).startsWith(QStringLiteral("Вопрос %1. ").arg(k)))
            << group->text(QAccessible::Name).toStdString();
        for (int i = 1; i <= 4; ++i) {
            TRadioButton* button = Form2->Option(k, i);
            QAccessibleInterface* option = accessible(button);
            EXPECT_EQ(option->role(), QAccessible::RadioButton);
            EXPECT_TRUE(option->text(QAccessible::Name).startsWith(QStringLiteral("%1) ").arg(i)))
                << option->text(QAccessible::Name).toStdString();
            EXPECT_EQ(option->text(QAccessible::Description),
                      QStringLiteral("Вопрос %1 из 18").arg(k));
            EXPECT_EQ(group->text(QAccessible::Description),
                      QStringLiteral("Вопрос %1 из 18").arg(k));
            EXPECT_EQ(button->text(), QString::number(i));
            EXPECT_EQ(option->parent()->object(), Form2->RadioGroup[size_t(k)]);
            if (k == 1) { // shown: in the box and reachable from it
                EXPECT_EQ(group->child(i - 1)->object(), button);
                EXPECT_EQ(group->indexOfChild(option), i - 1);
            }
        }
        EXPECT_EQ(group->childCount(), k == 1 ? 4 : 0);
    }
    // Toggled through the interface, as a screen reader's action does: that is the answer.
    QAccessibleInterface* third = accessible(Form2->Option(1, 3));
    ASSERT_TRUE(third->actionInterface());
    third->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(Form1->AnswerBox(1)->text(), QStringLiteral("3"));
    EXPECT_TRUE(third->state().checkable);
    EXPECT_EQ(accessible(Form2->RadioGroup[2])->childCount(), 4);
}

// The test's end puts the keyboard on the percentage, which reads its whole text, its label
// and its number: Qt's own edit box reported a run of no characters at each offset for its
// attributes, and Orca then read "94" as "9".
TEST_F(Accessibility, EndOfTheTestGoesToThePercentage) {
    Form1->N3Click();
    for (int k = 1; k <= 18; ++k)
        Form2->AnswerQuestion(k, QuestionAt(k).correct);
    EXPECT_EQ(Form1->focusWidget(), Form1->Edit[37]);
    ASSERT_EQ(Form1->Edit[37]->text(), QStringLiteral("100"));
    QAccessibleInterface* percent = accessible(Form1->Edit[37]);
    EXPECT_EQ(percent->text(QAccessible::Name), QStringLiteral("Процент выполнения"));
    QAccessibleTextInterface* text = percent->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(0, text->characterCount()), Form1->Edit[37]->text());
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        int start = -1, end = -1;
        text->attributes(offset, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(0, text->characterCount())) << offset;
    }
    // Selected as Tab selects it, the selection is the whole text.
    Form1->Edit[37]->selectAll();
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), Form1->Edit[37]->text());
}

// Spoken, each row of the grid says both answers side by side from either of its boxes, and
// the percentage says its sign and how many were right; the boxes show what they always did.
TEST_F(Accessibility, ResultsAreSpokenARowAtATime) {
    Form1->N3Click();
    int right = 0;
    for (int k = 1; k <= 18; ++k) {
        const int correct = QuestionAt(k).correct;
        const int chosen = k % 3 == 0 ? correct % 4 + 1 : correct; // every third one wrong
        right += chosen == correct;
        Form2->AnswerQuestion(k, chosen);
        const QString row =
            QStringLiteral("А%1: ваш ответ %2, правильный %3").arg(k).arg(chosen).arg(correct);
        for (TEdit* box : {Form1->AnswerBox(k), Form1->CorrectBox(k)})
            EXPECT_EQ(accessible(box)->text(QAccessible::Description), row) << k;
        EXPECT_EQ(Form1->AnswerBox(k)->text(), QString::number(chosen));
    }
    ASSERT_EQ(right, 12);
    EXPECT_EQ(Form1->Edit[37]->text(), QStringLiteral("67"));
    EXPECT_EQ(accessible(Form1->Edit[37])->text(QAccessible::Description),
              QStringLiteral("67 %, верно 12 из 18"));
}

TEST_F(Accessibility, PicturesOfEarlierPagesAreOffScreen) {
    Form1->N3Click();
    for (int k = 1; k <= 16; ++k)
        Form2->AnswerQuestion(k, 1);
    // Page 8: picture 17 over all the others; picture 16 shows only its lowest rows.
    for (int k = 1; k <= 17; ++k) {
        const QAccessible::State state = accessible(Form2->Image[size_t(k)])->state();
        EXPECT_FALSE(state.invisible) << k;
        EXPECT_EQ(state.offscreen, k < 17) << k;
    }
    EXPECT_TRUE(accessible(Form2->Image[18])->state().invisible);
    // The panel that holds them says nothing of its own.
    EXPECT_EQ(accessible(Form2->Panel1)->text(QAccessible::Name), QString());
}

TEST_F(Accessibility, ResultsGridNamesEachBoxByItsRowAndColumn) {
    QAccessibleInterface* client = accessible(Form1->ClientArea());
    // Before the end of the test only the (empty) title is there to read.
    EXPECT_EQ(client->childCount(), 1);
    Form2->Button1Click();

    for (int k = 1; k <= 18; ++k) {
        // Question 2's row caption shows a Latin A; every row is spoken with the Cyrillic А.
        const QString row = QStringLiteral("А%1").arg(k);
        TEdit* answer = Form1->Edit[size_t(2 * k - 1)];
        TEdit* correct = Form1->Edit[size_t(2 * k)];
        EXPECT_EQ(accessible(answer)->text(QAccessible::Name), row + QStringLiteral(", ваш ответ"));
        EXPECT_EQ(accessible(correct)->text(QAccessible::Name),
                  row + QStringLiteral(", правильный ответ"));
        TLabel* caption = Form1->Label[size_t(k <= 2 ? 4 + k : 7 + k)];
        EXPECT_EQ(accessible(caption)->text(QAccessible::Name), row);
        EXPECT_EQ(caption->text(), k == 2 ? QStringLiteral("A2") : row);
        EXPECT_EQ(related(caption, QAccessible::Labelled),
                  QStringList({answer->objectName(), correct->objectName()}));
    }
    // Each heading names what stands below it in its block, so no label of the grid reads
    // as loose text.
    const auto names = [](const QString& kind, std::initializer_list<int> numbers) {
        QStringList found;
        for (int n : numbers)
            found << kind + QString::number(n);
        return found;
    };
    const auto label = QStringLiteral("Label"), edit = QStringLiteral("Edit");
    const struct {
        int label;
        QStringList names;
    } headings[] = {
        {1, names(label, {5, 6, 10, 11, 12, 13, 14, 15, 16})},
        {3, names(edit, {1, 3, 5, 7, 9, 11, 13, 15, 17})},
        {4, names(edit, {2, 4, 6, 8, 10, 12, 14, 16, 18})},
        {7, names(label, {17, 18, 19, 20, 21, 22, 23, 24, 25})},
        {8, names(edit, {19, 21, 23, 25, 27, 29, 31, 33, 35})},
        {9, names(edit, {20, 22, 24, 26, 28, 30, 32, 34, 36})},
    };
    for (const auto& h : headings)
        EXPECT_EQ(related(Form1->Label[size_t(h.label)], QAccessible::Labelled), h.names)
            << "Label" << h.label;
    // The percentage box reads its label, both ways.
    EXPECT_EQ(accessible(Form1->Edit[37])->text(QAccessible::Name),
              QStringLiteral("Процент выполнения"));
    EXPECT_EQ(related(Form1->Label[26], QAccessible::Labelled), names(edit, {37}));
    EXPECT_EQ(related(Form1->Edit[37], QAccessible::Label), names(label, {26}));

    // Read row by row across both blocks, the bottom line left to right.
    QStringList order;
    for (int i = 0; i < client->childCount(); ++i)
        order << client->child(i)->object()->objectName();
    ASSERT_EQ(order.size(), 1 + 6 + 9 * 6 + 3);
    EXPECT_EQ(order.mid(0, 13), names(label, {2, 1, 3, 4, 7, 8, 9, 5}) + names(edit, {1, 2}) +
                                    names(label, {17}) + names(edit, {19, 20}));
    EXPECT_EQ(order.mid(order.size() - 3), names(label, {26}) + names(edit, {37})
                                               << QStringLiteral("Button2"));
}

} // namespace
