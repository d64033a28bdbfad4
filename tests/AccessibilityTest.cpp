// What a screen reader is given: roles and names of the windows and boxes, the reading order
// of the test window page by page, and the names and labels of the results grid. These
// tests run with a home folder of their own (the save dialog).
#include "QuizFixture.h"

#include "Dialogs.h"
#include "QuestionBank.h"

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

TEST_F(Accessibility, BoxesAreDialogsNamedByTheirTitles) {
    const struct {
        const char* title;
        std::function<void()> open;
    } boxes[] = {
        {"Information",
         [] {
             MessageDlg(QStringLiteral("?"), mtInformation, {mbYes, mbNo});
         }},
        {"Warning", [] { MessageDlg(QStringLiteral("!"), mtWarning, {mbOK}); }},
        {"Suvelar", [] { ShowErrorBox(QStringLiteral("Suvelar"), QStringLiteral("Ошибка.")); }},
        {"Регистрация: 1 шаг из 4",
         [] {
             InputBox(QStringLiteral("Регистрация: 1 шаг из 4"), QStringLiteral("Введите"), {});
         }},
        {"Сохранить как...", [] { Form1->SaveDialog1->Execute(); }},
    };
    for (const auto& box : boxes) {
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        ModalScript script;
        script.then([&](QDialog* dialog) {
            role = accessible(dialog)->role();
            name = accessible(dialog)->text(QAccessible::Name);
            dialog->done(0);
        });
        box.open();
        ASSERT_TRUE(script.done()) << box.title;
        EXPECT_EQ(role, QAccessible::Dialog) << box.title;
        EXPECT_EQ(name, QString::fromUtf8(box.title));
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
    const QStringList options = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 QStringLiteral("4")};
    const QStringList end = {QStringLiteral("Закончить тест")};
    for (int k = 1; k <= kQuestionCount; ++k) {
        QStringList expected = page(QuestionAt(k).page);
        expected << QStringLiteral("Вопрос %1").arg(k) << options << end;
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
        // Question 2's row caption has a Latin A, and is read as shown.
        const QString row = k == 2 ? QStringLiteral("A2") : QStringLiteral("А%1").arg(k);
        TEdit* answer = Form1->Edit[size_t(2 * k - 1)];
        TEdit* correct = Form1->Edit[size_t(2 * k)];
        EXPECT_EQ(accessible(answer)->text(QAccessible::Name), row + QStringLiteral(", ваш ответ"));
        EXPECT_EQ(accessible(correct)->text(QAccessible::Name),
                  row + QStringLiteral(", правильный ответ"));
        const int caption = k <= 2 ? 4 + k : 7 + k;
        EXPECT_EQ(related(Form1->Label[size_t(caption)], QAccessible::Labelled),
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
