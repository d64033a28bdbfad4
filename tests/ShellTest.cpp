// The main window before a test is taken: start-up state, registration, the two messages,
// the error box and shut-down.
#include "QuizFixture.h"
#include "QuizTexts.h"

#include "Cp1251.h"
#include "Dialogs.h"

#include "Descriptions.h"
#include "QuestionBank.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <functional>
#include <optional>
#include <string>

namespace {

// Drives the quiz's main window from start-up through registration, menus, message boxes and
// shut-down, and checks what is shown and stored. Most tests run on a fixture with Form1 and Form2
// ready to use, while DeferredStartTest makes the two windows itself with their start-up work put
// off. A dialog blocks the call that opens it, so a ModalScript is loaded with the answers first,
// and what it saw is checked after the call returns. Registration answers land in the globals
// Surname, FirstName, Patronymic and SchoolClass, which the tests read directly. The tests outside
// the fixtures cover line wrapping, error texts, menu mnemonics and the checks on control names.
QStringList visibleMenuBar() {
    QStringList entries;
    for (QAction* a : Form1->MenuBar()->actions())
        if (a->isVisible())
            entries << a->text();
    return entries;
}

using ShellTest = QuizFixture;

// Shared by the ordinary start and the deferred one, so both must end in exactly the same state.
// It needs Form1 on screen, because isVisible() is false for a control whose window is hidden.
void expectStartState() {
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Сувелар 1.0"));
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("Тест 1"));
    EXPECT_EQ(visibleMenuBar(),
              QStringList({QStringLiteral("Регистрация"), QStringLiteral("Информация")}));
    // Label 2 is visible yet empty at start: it is the title line, which choosing a test fills in.
    EXPECT_TRUE(Form1->Label[2]->isVisible());
    EXPECT_TRUE(Form1->Label[2]->text().isEmpty());
    // The control arrays are used from index 1, so the loops run from 1 to 26 and from 1 to 37 and
    // leave element 0 alone.
    for (int n = 1; n <= 26; ++n)
        EXPECT_EQ(Form1->Label[size_t(n)]->isVisible(), n == 2) << "Label" << n;
    for (int n = 1; n <= 37; ++n)
        EXPECT_FALSE(Form1->Edit[size_t(n)]->isVisible()) << "Edit" << n;
    EXPECT_FALSE(Form1->Button2->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(Percent, 0);
    EXPECT_EQ(CorrectCount, 0);
    EXPECT_TRUE(Surname.isEmpty() && FirstName.isEmpty() && Patronymic.isEmpty() &&
                SchoolClass.isEmpty());
}

TEST_F(ShellTest, StartsWithOnlyMenuAndEmptyTitleShown) {
    expectStartState();
}

// Calls back on every paint of a window or a control in it.
class PaintWatch : public QObject {
public:
    // A filter on the application object sees the events of its widgets before they do, so the
    // callback runs just before the paint is handled. Qt drops the filter when this object is
    // destroyed.
    PaintWatch(QWidget* window, std::function<void()> onPaint)
        : window_(window), onPaint_(std::move(onPaint)) {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWidgetType() has to come before the cast, since the filter is also handed events of
        // objects that are not widgets.
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            onPaint_();
        // Returning false lets the event go on to its receiver; the watch only observes.
        return false;
    }

private:
    // Only compared with, never dereferenced or deleted here.
    QWidget* window_;
    std::function<void()> onPaint_;
};

// The windows as the program makes them: the controls wait for the main window's first
// frame, unless a handler runs before it.
class DeferredStartTest : public QuizFixture {
protected:
    // Replaces the base SetUp without calling it, so the globals are reset here by hand.
    // DeferStartUpWork() must come before the two constructors, as it decides whether they build
    // their controls at once.
    void SetUp() override {
        Surname = FirstName = Patronymic = SchoolClass = QString();
        Percent = 0;
        CorrectCount = 0;
        Application->DeferStartUpWork();
        Form1 = new TForm1;
        Form2 = new TForm2;
    }
    void TearDown() override {
        Application->RunDeferred(); // nothing stays deferred for the next test
        // The base clean-up has to be called explicitly because this override hides it. It comes
        // second, so that work still queued is run before the clean-up.
        QuizFixture::TearDown();
    }
};

TEST_F(DeferredStartTest, BothWindowsAndThePicturesBeforeTheFirstFrameControlsAfterIt) {
    // Before the loop: both windows and every picture's data, not a control yet.
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_FALSE(Form2->isVisible());
    // Comparing the first bytes proves that each picture's data is there already, as an empty
    // picture would fail, and needs no decoding.
    for (int k = 1; k <= kQuestionCount; ++k)
        EXPECT_TRUE(Form2->Picture(k).startsWith("\xFF\xD8\xFF")) << "picture " << k;
    EXPECT_FALSE(Form1->ControlsBuilt());
    EXPECT_FALSE(Form2->ControlsBuilt());
    EXPECT_TRUE(Form1->ClientArea()->children().isEmpty());
    EXPECT_TRUE(Form2->ClientArea()->children().isEmpty());

    // Stays empty until a paint is seen, which keeps "never painted" apart from "painted, and no
    // controls yet". It is declared before the watch, whose callback writes to it.
    std::optional<bool> builtWhenPainted; // at the main window's first paint
    // Only the first paint is recorded. Later ones come when the controls may be built and would
    // spoil the answer.
    PaintWatch watch(Form1, [&] {
        if (!builtWhenPainted)
            builtWhenPainted = Form1->ControlsBuilt() || Form2->ControlsBuilt();
    });
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // Run() blocks, so the way out has to be a timer inside the loop. It closes the main window
    // once both windows have their controls, or after 10 seconds, so that a build that never
    // happens fails an assertion below instead of hanging the test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((Form1->ControlsBuilt() && Form2->ControlsBuilt()) || clock.elapsed() > 10000)
            Form1->close();
    });
    poll.start(10);
    EXPECT_EQ(Application->Run(), 0);
    // Checked first, as reading an empty optional on the next line would be undefined.
    ASSERT_TRUE(builtWhenPainted.has_value()) << "the main window never painted";
    EXPECT_FALSE(*builtWhenPainted) << "the first frame waited for the controls";
    ASSERT_TRUE(Form1->ControlsBuilt() && Form2->ControlsBuilt());
    // The timer closed the window to end the loop. It must be on screen again for the visibility
    // checks that follow.
    Form1->show();
    expectStartState();
    // 26 labels, 37 edit boxes and one button make 64 direct children, so a control built twice or
    // left out shows here.
    EXPECT_EQ(Form1->ClientArea()->children().size(), 26 + 37 + 1);
    // Wired: the test window's options answer, and its pictures have their data.
    Form1->N3->trigger();
    EXPECT_TRUE(Form2->Option(1, 3)->isVisible());
    // The click must reach the main window's answer box, which proves that the handlers were
    // connected when the controls were built late.
    Form2->Option(1, 3)->click();
    EXPECT_EQ(Form1->AnswerBox(1)->text(), QStringLiteral("3"));
    // grab() paints the panel and its children into a pixmap at once, without the event loop, so
    // the picture has had to draw itself before the next check.
    Form2->Panel1->grab();
    EXPECT_TRUE(Form2->Image[1]->Decoded());
}

TEST_F(DeferredStartTest, AHandlerBeforeTheFirstFrameHasTheControlsBuiltFirst) {
    Form1->N3->trigger(); // "Тест 1", at once
    // No event loop has run since SetUp, so only the trigger itself can have had the controls
    // built. Its handler needs them straight away, for the title label and the first question's
    // options.
    EXPECT_TRUE(Form1->ControlsBuilt() && Form2->ControlsBuilt());
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form1->Label[2]->text(), QStringLiteral("Тест 1"));
    EXPECT_TRUE(Form2->RadioGroup[1]->isVisible());
    EXPECT_FALSE(Form2->RadioGroup[2]->isVisible());
}

TEST_F(ShellTest, FramesStandAtTheirPlaces) {
    EXPECT_EQ(Form1->pos(), QPoint(236, 324));
    EXPECT_EQ(Form1->ClientArea()->size(), QSize(845, 342));
    EXPECT_EQ(Form1->MenuBar()->height(), 20);
    EXPECT_EQ(Form2->pos(), QPoint(221, 188));
    EXPECT_EQ(Form2->ClientArea()->size(), QSize(883, 665));
    // The client area of the test window fills the whole window, which leaves no room in it for a
    // menu bar.
    EXPECT_EQ(Form2->size(), QSize(883, 665));
}

// Rows are 24 pixels apart in two blocks that both start at 64. Question 9 stands at 64 + 8 * 24 =
// 256; question 10 opens the right-hand block at 64 again, and question 18 ends it at 256.
TEST_F(ShellTest, GridFollowsItsRowRule) {
    Form2->FinishTest(); // shows the grid
    const struct {
        int k;
        QString caption;
        QRect captionBox, answer, correct;
    } rows[] = {
        {1, QStringLiteral("А1"), {40, 64, 19, 16}, {136, 64, 41, 21}, {256, 64, 41, 21}},
        {2, QStringLiteral("A2"), {40, 88, 19, 16}, {136, 88, 41, 21}, {256, 88, 41, 21}},
        {9, QStringLiteral("А9"), {40, 256, 19, 16}, {136, 256, 41, 21}, {256, 256, 41, 21}},
        {10, QStringLiteral("А10"), {456, 64, 27, 16}, {560, 64, 41, 21}, {688, 64, 41, 21}},
        {18, QStringLiteral("А18"), {456, 256, 27, 16}, {560, 256, 41, 21}, {688, 256, 41, 21}},
    };
    for (const auto& row : rows) {
        // Row captions are not numbered in one run: questions 1 and 2 use labels 5 and 6, then
        // question 3 goes on at label 10 and question 18 ends at label 25. Labels 7 to 9 belong to
        // no row.
        const int label = row.k <= 2 ? 4 + row.k : 7 + row.k;
        TLabel* caption = Form1->Label[size_t(label)];
        EXPECT_EQ(caption->text(), row.caption) << row.k;
        // Only the corner of the caption is compared, while the two edit boxes below are compared
        // with their sizes.
        EXPECT_EQ(caption->pos(), row.captionBox.topLeft()) << row.k;
        // Each question has a pair of boxes, the given answer at 2k - 1 and the right one at 2k.
        // Question 18 uses 35 and 36, so box 37 lies outside the pairs.
        EXPECT_EQ(Form1->Edit[size_t(2 * row.k - 1)]->geometry(), row.answer) << row.k;
        EXPECT_EQ(Form1->Edit[size_t(2 * row.k)]->geometry(), row.correct) << row.k;
    }
    // Question 2's caption starts with a Latin A, the others with a Cyrillic one.
    EXPECT_EQ(Form1->Label[6]->text().at(0).unicode(), u'A');
    // The two letters look alike on screen; only their codes, U+0041 and U+0410, tell them apart.
    EXPECT_EQ(Form1->Label[5]->text().at(0).unicode(), u'А');
}

// Where the keyboard goes, key by key: nowhere at start, then round the grid's controls alone.
TEST_F(ShellTest, TabCyclesTheGridAndNothingElse) {
    // The window must be active first. In an inactive application focusWidget() is null anyway,
    // and the next check would pass for the wrong reason.
    ASSERT_TRUE(activate(Form1));
    EXPECT_EQ(QApplication::focusWidget(), nullptr) << "nothing at start can take the keyboard";
    Form2->FinishTest();
    // A menu used by keys while nothing held the keyboard leaves it with the menu bar.
    Form1->MenuBar()->setFocus(Qt::MenuBarFocusReason);
    // The Tab order does not follow the numbers: Edit1 comes after Edit3, and from Edit4 on it is
    // numeric.
    QStringList cycle = {QStringLiteral("Button2"), QStringLiteral("Edit2"),
                         QStringLiteral("Edit3"), QStringLiteral("Edit1")};
    for (int n = 4; n <= 37; ++n)
        cycle << QStringLiteral("Edit%1").arg(n);
    // Two full rounds of 38 stops each show that Tab wraps from Edit37 back to Button2 and does
    // not leave the grid for the menu bar.
    const QStringList expected = cycle + cycle;
    QStringList visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // Names are collected and compared as one list, so a failure shows the whole path the
        // keyboard took.
        visited << (focus ? focus->objectName() : QStringLiteral("(nothing)"));
    }
    EXPECT_EQ(visited, expected);
}

// The visible controls of a window keep clear of each other, labels keep to their stored width
// and button captions fit. By design an option button lies over its caption box, and over a
// row of the next option: they stand 32 pixels apart and are 33 high.
void expectLaidOut(TForm* form, const FormDescription& desc, const std::string& stage) {
    QHash<QString, int> storedWidth;
    // Labels stored without a caption are left out, so their width is not checked later on: there
    // is no stored text the width was meant for.
    for (const ControlDescription& c : desc.controls)
        if (c.kind == Kind::Label && !c.caption.isEmpty())
            storedWidth.insert(c.name, c.box.width());
    QList<QWidget*> shown;
    // Direct children share one parent, so their geometries can be compared as they are.
    // isVisibleTo() asks whether a control would show if the form did, which keeps the check
    // working on a window that is hidden.
    for (QWidget* w : form->ClientArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(form))
            shown << w;
    // The order of the pair matters: a caption box or option first, an option second. The caller
    // therefore tries it both ways round.
    const auto byDesign = [](QWidget* a, QWidget* b) {
        return (qobject_cast<TGroupBox*>(a) || qobject_cast<TRadioButton*>(a)) &&
               qobject_cast<TRadioButton*>(b);
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget* a = shown[i];
        // Starting at i + 1 takes each pair once and never sets a control against itself.
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget* b = shown[j];
            if (!byDesign(a, b) && !byDesign(b, a)) {
                // Rectangles that merely touch do not intersect, so controls may stand edge to
                // edge.
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << stage << ": " << a->objectName().toStdString() << " overlaps "
                    << b->objectName().toStdString();
            }
        }
        if (storedWidth.contains(a->objectName())) {
            EXPECT_LE(a->sizeHint().width(), storedWidth.value(a->objectName()))
                << stage << ": " << a->objectName().toStdString();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(a)) {
            EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width())
                << stage << ": " << a->objectName().toStdString();
        }
    }
}

// Walks the program through its visible stages in the order a user meets them. Each step builds on
// the one before, so the order of the calls is part of the test.
TEST_F(ShellTest, ControlsKeepClearOfEachOtherAtEveryStage) {
    const FormDescription main = Form1Description();
    const FormDescription test = Form2Description();
    expectLaidOut(Form1, main, "start");
    ModalScript script;
    for (int i = 0; i < 4; ++i)
        script.then(typeAndEnter(QStringLiteral("Щ")));
    // Six dialogs in all: four prompts, the confirmation, and the warning that follows a Yes.
    script.then(pressButton(QStringLiteral("&Yes"))).then(pressButton(QStringLiteral("OK")));
    Form1->N1Click();
    expectLaidOut(Form1, main, "registered");
    Form1->N3->trigger();
    expectLaidOut(Form1, main, "test chosen");
    for (int k = 1; k <= 18; ++k) {
        expectLaidOut(Form2, test, "question " + std::to_string(k));
        // Chooses option 1 of question k, for example button 17 for question 5. The click brings
        // up the next question, which the next pass then checks.
        Form2->RadioButton[size_t(4 * (k - 1) + 1)]->click();
    }
    // The test window has hidden itself after the last answer; the layout check still works, as it
    // asks for visibility relative to the form.
    expectLaidOut(Form2, test, "all answered");
    expectLaidOut(Form1, main, "results");
}

// Registration: four prompts, a confirmation, and on Yes a warning and "Выбор теста".
struct RegistrationCase {
    const char* name;
    std::optional<QString> answers[4]; // nullopt: Cancel
    // A function and not a ready action, so that each run makes a fresh action when it needs one.
    ModalScript::Action (*confirm)();
    QString confirmation;
    // Tells whether the sixth dialog and the menu item N2 are expected.
    bool confirmed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RegistrationCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RegistrationCase& c, std::ostream* os) {
    *os << c.name;
}

// This and the three functions below take no arguments, so that their addresses fit the confirm
// field.
ModalScript::Action yes() {
    return pressButton(QStringLiteral("&Yes"));
}
ModalScript::Action no() {
    return pressButton(QStringLiteral("&No"));
}
ModalScript::Action escape() {
    return pressEscape();
}
ModalScript::Action closeIt() {
    return closeBox();
}

// Begins with a space of its own. When the class is empty, the space before it and this one stand
// together, as in the AllCancelled case.
const QString kTail = QStringLiteral(" класса. Вы зарегистрировались. Начнем тестирование?");

class RegistrationTest : public QuizFixture,
                         public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationTest, StoresAnswersAndConfirms) {
    const RegistrationCase& c = GetParam();
    ModalScript script;
    // All the answers are queued before N1Click(), which does not return until its last dialog is
    // closed.
    for (const auto& answer : c.answers)
        script.then(answer ? typeAndEnter(*answer) : pressButton(QStringLiteral("Cancel")));
    script.then(c.confirm());
    if (c.confirmed)
        script.then(pressButton(QStringLiteral("OK")));
    Form1->N1Click();

    ASSERT_TRUE(script.done());
    const auto& seen = script.seen();
    // Must stop the test on a mismatch, since the entries are read by index below: four prompts
    // and a confirmation make 5, and the warning after Yes makes 6.
    ASSERT_EQ(seen.size(), c.confirmed ? 6u : 5u);
    const char16_t* prompts[] = {u"Введите Фамилию", u"Введите Имя", u"Введите Отчество",
                                 u"Введите Класс"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[size_t(i)].title, QStringLiteral("Регистрация: %1 шаг из 4").arg(i + 1));
        EXPECT_EQ(seen[size_t(i)].text, QString::fromUtf16(prompts[i]));
    }
    EXPECT_EQ(seen[4].title, QStringLiteral("Information"));
    EXPECT_EQ(seen[4].text, c.confirmation);
    EXPECT_EQ(seen[4].buttons, QStringList({QStringLiteral("&Yes"), QStringLiteral("&No")}));
    if (c.confirmed) {
        EXPECT_EQ(seen[5].title, QStringLiteral("Warning"));
        // Compared as UTF-8 bytes, so that a Cyrillic letter of the same look could not pass for
        // the Latin c. The literal is split before the c because c is also a hexadecimal digit and
        // would otherwise be read as part of the escape before it.
        EXPECT_EQ(seen[5].text.toUtf8(), QByteArray("\xD0\x92\xD1\x8B\xD0\xB1\xD0\xB5\xD1\x80"
                                                    "\xD0\xB8\xD1\x82\xD0\xB5 \xD1\x82\xD0\xB5"
                                                    "c\xD1\x82")); // Latin c
        EXPECT_EQ(seen[5].buttons, QStringList({QStringLiteral("OK")}));
    }
    // Only a Yes reveals "Выбор теста"; No, Esc and the close box all leave it hidden.
    EXPECT_EQ(Form1->N2->isVisible(), c.confirmed);
    const QString* stored[] = {&Surname, &FirstName, &Patronymic, &SchoolClass};
    // Answers are stored whatever the confirmation says, and a cancelled prompt stores an empty
    // string. Folding replaces what the 8-bit code page lacks: "€" stays as it is, while "😀"
    // becomes "?".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*stored[i], cp1251::fold(c.answers[i].value_or(QString()))); // 8-bit strings
}

const QString k255 = QString(255, u'ж');

// The parts are joined by single spaces and never trimmed. With all four cancelled only the three
// spaces before "учащийся" are left; with the name cancelled two spaces stand between surname and
// patronymic; " Ан " keeps its own blanks beside the joining one. The lambda at the end names each
// case, and GoogleTest requires such names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationTest,
    ::testing::Values(
        RegistrationCase{"Example",
                         {QStringLiteral("Иванов"), QStringLiteral("Иван"),
                          QStringLiteral("Иванович"), QStringLiteral("10А")},
                         yes,
                         QStringLiteral("Иванов Иван Иванович учащийся 10А класса. Вы "
                                        "зарегистрировались. Начнем тестирование?"),
                         true},
        RegistrationCase{"AllCancelled", {}, yes, QStringLiteral("   учащийся ") + kTail, true},
        RegistrationCase{
            "SecondCancelled",
            {QStringLiteral("Петров"), std::nullopt, QStringLiteral("Ильич"), QStringLiteral("9Б")},
            no,
            QStringLiteral("Петров  Ильич учащийся 9Б") + kTail,
            false},
        RegistrationCase{
            "BlanksKept",
            {QStringLiteral(" Ан "), QStringLiteral("Юля  "), QString(), QStringLiteral(" 11")},
            escape,
            QStringLiteral(" Ан  Юля    учащийся  11") + kTail,
            false},
        RegistrationCase{
            "ClosedBox",
            {QStringLiteral("Li"), QStringLiteral("€"), QStringLiteral("😀"), QStringLiteral("10")},
            closeIt,
            QStringLiteral("Li € ? учащийся 10") + kTail,
            false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ShellTest, AllCancelledConfirmationIs64Characters) {
    // 12 characters for the empty names and "учащийся" with its spaces, and 52 for the tail.
    EXPECT_EQ((QStringLiteral("   учащийся ") + kTail).size(), 64);
}

TEST_F(ShellTest, PromptTakesAtMost255CharactersAndStartsEmptyOnRepeat) {
    // The second run starts with the globals filled by the first, so it shows that old answers are
    // not offered again as defaults.
    for (int run = 0; run < 2; ++run) {
        QStringList defaults;
        ModalScript script;
        for (int i = 0; i < 4; ++i)
            script.then([&defaults](QDialog* d) {
                auto* field = d->findChild<QLineEdit*>();
                defaults << field->text();
                // 300 characters are typed and the field must keep the first 255. The text is read
                // before typing, as the default would be gone afterwards.
                typeText(field, QString(300, u'я'));
                pressKey(field, Qt::Key_Return);
            });
        script.then(no());
        Form1->N1Click();
        EXPECT_EQ(defaults, QStringList(4, QString()));
        EXPECT_EQ(Surname, QString(255, u'я'));
        EXPECT_EQ(SchoolClass.size(), 255);
    }
    EXPECT_FALSE(Form1->N2->isVisible());
}

TEST_F(ShellTest, DeclinedRunKeepsEarlierConfirmation) {
    {
        // The inner block ends this script before the second one is made.
        ModalScript script;
        for (int i = 0; i < 4; ++i)
            script.then(typeAndEnter(QStringLiteral("а")));
        script.then(yes()).then(pressButton(QStringLiteral("OK")));
        Form1->N1Click();
    }
    ModalScript script;
    for (int i = 0; i < 4; ++i)
        script.then(typeAndEnter(QStringLiteral("б")));
    script.then(no());
    Form1->N1Click();
    // A No does not take back the earlier Yes: the menu item stays. The new answers are stored all
    // the same, so Surname is now the second one.
    EXPECT_TRUE(Form1->N2->isVisible());
    EXPECT_EQ(Surname, QStringLiteral("б"));
    EXPECT_EQ(visibleMenuBar(),
              QStringList({QStringLiteral("Регистрация"), QStringLiteral("Выбор теста"),
                           QStringLiteral("Информация")}));
}

TEST_F(ShellTest, Test1ShowsTestWindowAndTitle) {
    EXPECT_EQ(Form1->N3->text(), QStringLiteral("Тест &1")); // the only mnemonic
    Form1->N3->trigger();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Form1->Label[2]->text(), QStringLiteral("Тест 1"));
    // The title label must have grown to fit its new text, as it started out empty.
    EXPECT_GE(Form1->Label[2]->width(), Form1->Label[2]->sizeHint().width());
    // These captions hold no digit or Latin letter, so no mnemonic can be made for them, unlike
    // the "1" of "Тест 1".
    for (QAction* item : {Form1->N1, Form1->N2, Form1->N8, Form1->N9, Form1->N10})
        EXPECT_FALSE(item->text().contains(u'&')) << item->objectName().toStdString();
}

TEST_F(ShellTest, InstructionTextIsExact) {
    EXPECT_EQ(InstructionText(), kInstruction);
    ModalScript script;
    script.then(pressButton(QStringLiteral("OK")));
    Form1->N9->trigger();
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("Information"));
    EXPECT_EQ(script.seen()[0].text, kInstruction);
}

TEST_F(ShellTest, AboutTextJoinsItsPieces) {
    const QString text = AboutText();
    // Each of the three checks covers a different stretch of the text, so a piece lost or joined
    // without its space is noticed.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Сувелар 1.0\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(") для учащихся 10-11 классов. ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(".  Ждите новой версии программы.")));
    // Each message closes by OK, Enter, Esc or its close box alike, and can open again.
    for (auto action :
         {pressButton(QStringLiteral("OK")), typeAndEnter(QString()), pressEscape(), closeBox()}) {
        ModalScript script;
        script.then([action](QDialog* d) {
            if (d->findChild<QLineEdit*>())
                return action(d);
            pressKey(d->focusWidget(), Qt::Key_Return);
        });
        Form1->N10->trigger();
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.seen().at(0).text, text);
    }
}

// Message boxes have no field to type into: the access letters work with or without Alt,
// by the key's place (X key code) whatever the layout; in a Latin layout the letter decides.
TEST_F(ShellTest, MessageTakesYesAndNoByTheirKeys) {
    constexpr quint32 kPlaceOfY = 29, kPlaceOfN = 57;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 place;
        const char* text;
        int result;
    } cases[] = {
        {Qt::Key_Y, Qt::NoModifier, kPlaceOfY, "y", mrYes},
        {Qt::Key_N, Qt::NoModifier, kPlaceOfN, "n", mrNo},
        {Qt::Key_Y, Qt::ShiftModifier, kPlaceOfY, "Y", mrYes},
        {Qt::Key_N, Qt::AltModifier, kPlaceOfN, "n", mrNo},
        // Russian alone: the keys of Y and N type "н" and "т" (Qt names a letter by its capital).
        {u'Н', Qt::NoModifier, kPlaceOfY, "н", mrYes},
        {u'Т', Qt::NoModifier, kPlaceOfN, "т", mrNo},
        {u'Т', Qt::ShiftModifier, kPlaceOfN, "Т", mrNo},
        {u'Н', Qt::AltModifier, kPlaceOfY, "н", mrYes},
        // German: the key of Y types Z, and Z is nobody's letter here; Y is where Z was.
        {Qt::Key_Z, Qt::NoModifier, kPlaceOfY, "z", mrNone},
        {Qt::Key_Y, Qt::NoModifier, 52, "y", mrYes},
        {u'Н', Qt::ControlModifier, kPlaceOfY, "", mrNone},
        // A key that types a sign in its layout stands for no letter.
        {Qt::Key_Comma, Qt::NoModifier, kPlaceOfN, ",", mrNone},
    };
    for (const auto& c : cases) {
        ModalScript script;
        script.then([&c](QDialog* d) {
            ASSERT_TRUE(activate(d));
            for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // The event is built by hand to carry the native key code together with the typed
                // text, so the outcome does not depend on the keyboard layout of the machine
                // running the test.
                QKeyEvent key(type, c.key, c.modifiers, c.place, 0, 0, QString::fromUtf8(c.text));
                QApplication::sendEvent(d->focusWidget(), &key);
            }
            // Alt and a letter go through the button's own shortcut, which shows the button
            // pressed for a moment first.
            if (!QTest::qWaitFor([d] { return !d->isVisible(); }, 500))
                d->done(mrNone);
        });
        // mrNone comes from the script, which closes the box itself if it is still open after 500
        // ms. Those rows therefore mean that the key was ignored.
        EXPECT_EQ(MessageDlg(QStringLiteral("?"), mtInformation, {mbYes, mbNo}), c.result)
            << c.text << " at " << c.place << " with " << c.modifiers.toInt();
    }
}

// Enter and keypad Enter press the button that has the keyboard, as Space does, in a box as
// anywhere: on No they answer No, where the box's default is Yes.
TEST_F(ShellTest, EnterPressesTheFocusedButtonOfABox) {
    for (const auto modifiers : {Qt::NoModifier, Qt::KeypadModifier}) {
        ModalScript script;
        script.then([modifiers](QDialog* d) {
            ASSERT_TRUE(activate(d));
            // The box opens with the keyboard on its default button, here Yes. This local variable
            // hides the function yes() inside the lambda.
            QWidget* yes = d->focusWidget();
            QTest::keyClick(yes, Qt::Key_Tab);
            ASSERT_NE(d->focusWidget(), yes);
            QTest::keyClick(d->focusWidget(),
                            modifiers == Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return,
                            modifiers);
            // If the key did not close the box, it is closed here with mrNone, so that the test
            // fails on the result instead of waiting for ever.
            if (d->isVisible())
                d->done(mrNone);
        });
        EXPECT_EQ(MessageDlg(QStringLiteral("?"), mtInformation, {mbYes, mbNo}), mrNo);
    }
}

TEST(WrappedLines, BreakBetweenWordsAndInsideAWordTooLong) {
    const QFont font = QApplication::font();
    const struct {
        QString text;
        int width;
        // A negative count means more than one line, with the exact number left open because it
        // depends on the font. The width of the second case is measured in that same font, one
        // pixel more than "один два " needs, so "три" must go to a second line.
        qsizetype lines;
    } cases[] = {
        {QStringLiteral("Иванов Иван"), 400, 1},
        {QStringLiteral("один два три"),
         QFontMetrics(font).horizontalAdvance(QStringLiteral("один два ")) + 1, 2},
        {QString(255, u'ж'), 200, -1},
        {QStringLiteral("А ") + QString(255, u'W') + QStringLiteral(" Б"), 300, -1},
    };
    for (const auto& c : cases) {
        const QStringList lines = WrappedLines(c.text, font, c.width);
        // Joining with nothing in between must give back the text, so the space at a break has to
        // stay on one of the lines and not be dropped.
        EXPECT_EQ(lines.join(QString()), c.text) << "every character is on a line";
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines) << c.text.toStdString();
        } else {
            EXPECT_GT(lines.size(), 1) << c.text.toStdString();
        }
        for (const QString& line : lines) {
            // Measured without the blanks at the ends, since a space kept at a break may stick out
            // past the width.
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(line.trimmed()), c.width)
                << line.toStdString();
        }
    }
}

TEST_F(ShellTest, OverlongAnswerKeepsTheConfirmationOnScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect box, message;
    ModalScript script;
    // One word of 255 wide letters with no place to break is the hardest case for the layout of
    // the confirmation.
    script.then(typeAndEnter(QString(255, u'Ж')));
    for (int i = 0; i < 3; ++i)
        script.then(typeAndEnter(QString()));
    // Sizes are copied out while the box is still open, because after done() the dialog may no
    // longer exist.
    script.then([&](QDialog* d) {
        box = d->frameGeometry();
        message = d->findChild<QLabel*>(QStringLiteral("Message"))->geometry();
        d->done(mrNo);
    });
    Form1->N1Click();
    ASSERT_TRUE(script.done());
    EXPECT_LE(message.width(), screen.width() / 2);
    // The available area leaves out panels and task bars, so it can be smaller than the screen
    // used for the width limit above.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
}

TEST(ErrorBox, TitleAndFullStopRules) {
    // The folder goes, and so does everything from the first dot on: "quiz.v2.bin" gives "quiz"
    // and ".hidden" gives nothing. The first letter keeps its case and the rest become small, so
    // "MYQUIZ" turns into "Myquiz" and "myQuiz" into "myquiz".
    const struct {
        const char* path;
        const char* title;
    } titles[] = {{"/usr/bin/suvelar", "suvelar"}, {"/opt/PROJECT1.EXE", "Project1"},
                  {"MYQUIZ.BIN", "Myquiz"},        {"/home/u/myQuiz.Final.bin", "myquiz"},
                  {"quiz.v2.bin", "quiz"},         {".hidden", ""}};
    for (const auto& t : titles)
        EXPECT_EQ(TitleFromExecutable(QString::fromUtf8(t.path)), QString::fromUtf8(t.title));
    // A full stop is added only where the message lacks an end mark of its own. An empty message
    // stays empty.
    const struct {
        const char* message;
        const char* shown;
    } texts[] = {{"File access denied", "File access denied."},
                 {"I/O error 28", "I/O error 28."},
                 {"Done.", "Done."},
                 {"Why!", "Why!"},
                 {"", ""}};
    for (const auto& t : texts)
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(t.message)), QString::fromUtf8(t.shown));
}

// A window of its own to try menus and names on.
FormDescription smallForm(std::vector<MenuItemDescription> menu = {}) {
    FormDescription form{
        QStringLiteral("Small"), QStringLiteral("Small"), {0, 0}, {300, 200}, {}, {}};
    form.menu = std::move(menu);
    form.controls.push_back(
        {Kind::Label, QStringLiteral("Label1"), QRect(8, 8, 40, 16), QStringLiteral("Имя")});
    return form;
}

// Each menu gives an item the first digit or Latin letter that no item before it in that
// menu took; an ampersand of the caption itself shows as one.
TEST(MenuCaptions, MnemonicsAndAmpersands) {
    // The order of the rows matters, as earlier items take letters first. Under N2, "Тест 1" takes
    // the 1, so "1 & 2" has to go on to the 2. An empty parent puts the item on the bar itself.
    const struct {
        const char16_t* name;
        const char16_t* parent;
        const char16_t* caption;
        const char16_t* text; // as the item holds it
    } items[] = {
        {u"N1", u"", u"Регистрация", u"Регистрация"}, // nothing to take
        {u"N2", u"", u"R&D", u"&R&&D"},
        {u"N3", u"", u"Report", u"R&eport"}, // R is taken on the bar
        {u"N4", u"N2", u"Rest", u"&Rest"},   // but not in the menu of N2
        {u"N5", u"N2", u"Тест 1", u"Тест &1"},
        {u"N6", u"N2", u"1 & 2", u"1 && &2"},
        {u"N7", u"N2", u"&", u"&&"},
    };
    std::vector<MenuItemDescription> menu;
    for (const auto& item : items)
        menu.push_back({QString::fromUtf16(item.name), QString::fromUtf16(item.caption),
                        QString::fromUtf16(item.parent)});
    const TForm form(smallForm(menu));
    for (const auto& item : items)
        EXPECT_EQ(form.Find<TMenuItem>(item.name)->text(), QString::fromUtf16(item.text))
            << QString::fromUtf16(item.name).toStdString();
}

// A misspelt name in a window's description or code stops the program at once, saying
// what was looked for, rather than leaving a null control to fail later.
TEST(FormDescriptionDeathTest, MisspeltNamesStopTheProgram) {
    // Has to be set before the first EXPECT_DEATH. In this style the child process runs the test
    // again from its start, and so does not inherit a copy of a process with threads halfway
    // through their work.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // Qt runs threads of its own
    const TForm form(smallForm());
    // The expected text is matched as a pattern against what the dying process wrote to its error
    // output.
    EXPECT_DEATH(form.Find<TLabel>(u"Lable1"), "Small: no TLabel named Lable1");
    // The name exists but belongs to another kind of control, which must be reported differently
    // from a name that is missing.
    EXPECT_DEATH(form.Find<TEdit>(u"Label1"), "Small: Label1 is a TLabel, not a QLineEdit");

    // A hash keeps no order of its own, which is why the order of creation is passed as a separate
    // list. The two must agree both ways: each listed name described, and each described control
    // listed.
    QHash<QString, ControlDescription> descriptions;
    for (const ControlDescription& desc : smallForm().controls)
        descriptions.insert(desc.name, desc);
    descriptions.insert(QStringLiteral("Edit1"), {Kind::Edit, QStringLiteral("Edit1"), {}});
    const QStringList both = {QStringLiteral("Label1"), QStringLiteral("Edit1")};
    // The matching case comes first, showing that the two failures below are due to the changed
    // lists and not to the descriptions.
    EXPECT_EQ(InCreationOrder(QStringLiteral("Small"), descriptions, both).at(1).name, both.at(1));
    EXPECT_DEATH(InCreationOrder(QStringLiteral("Small"), descriptions,
                                 {QStringLiteral("Label1"), QStringLiteral("Edit")}),
                 "Small: the creation order names Edit, which is not described");
    EXPECT_DEATH(InCreationOrder(QStringLiteral("Small"), descriptions, {QStringLiteral("Label1")}),
                 "Small: edit box Edit1 is described but never created");
}

TEST_F(ShellTest, EscapingErrorShowsErrorBoxAndProgramGoesOn) {
    ModalScript script;
    script.then(pressButton(QStringLiteral("OK")));
    bool after = false;
    // Handle() has to catch what the handler throws and show it in a box. The assignment after the
    // throw is there to prove that the rest of the handler is skipped.
    Application->Handle([&] {
        throw EInOutError("File access denied", 13);
        after = true;
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].title, Application->Title());
    EXPECT_EQ(script.seen()[0].title, QStringLiteral("shell_test"));
    EXPECT_EQ(script.seen()[0].text, QStringLiteral("File access denied."));
    EXPECT_EQ(script.seen()[0].buttons, QStringList({QStringLiteral("OK")}));
}

TEST_F(ShellTest, ClosingMainWindowEndsLoopEvenWithTestWindowShown) {
    Form1->hide();
    // Run() blocks, so the steps are queued to happen as soon as the loop starts.
    QTimer::singleShot(0, [] {
        Form1->N3->trigger();
        Form1->close();
    });
    // Qt by itself ends the loop when the last window closes. The test window is still open here,
    // so the return shows that closing the main window alone is enough.
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(Form2->isVisible()); // nothing was asked or hidden first
}

TEST_F(ShellTest, ClosingTestWindowOnlyHidesIt) {
    Form1->N3->trigger();
    // Unlike the main window, this one may be closed at will: it is only hidden, and the main
    // window stays.
    Form2->close();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(Form1->Button2->isVisible()); // the test was not finished
}

TEST_F(ShellTest, MinimisingMainWindowTakesTestWindowAlong) {
    Form1->N3->trigger();
    Form1->setWindowState(Qt::WindowMinimized);
    // The window system may report the new state through the event queue, so pending events are
    // handled before looking at the test window.
    QApplication::processEvents();
    EXPECT_FALSE(Form2->isVisible());
    Form1->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(Form2->isVisible());
}

} // namespace
