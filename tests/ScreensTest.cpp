// On the screen it runs on (a real X server with a window manager and a panel, set up by
// e2e/screens_e2e.sh), every control of a pupil's road can be brought into view and clicked
// with the real pointer, and every window stands within the work area.
#include "QuizFixture.h"

#include "Dialogs.h"
#include "QuestionBank.h"
#include "SaveDialog.h"

#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cmath>

namespace {

// Set where the windows fit the screen as stored: they must stand exactly there.
bool expectStoredPlaces() {
    return qEnvironmentVariableIsSet("SUVELAR_EXPECT_STORED_PLACES");
}

constexpr std::chrono::seconds kDisplayAnswers{5};

QRect workArea(const QWidget* widget) {
    return widget->screen()->availableGeometry();
}

::testing::AssertionResult withinWorkArea(const QWidget* window) {
    // The frame the window manager drew, once it has said how large it is.
    if (!waitUntil([window] { return window->frameGeometry() != window->geometry(); },
                   kDisplayAnswers))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " got no frame from the window manager";
    const QRect frame = window->frameGeometry(), area = workArea(window);
    if (area.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window->objectName().toStdString() << "'s frame " << frame.x() << "," << frame.y()
           << " " << frame.width() << "x" << frame.height() << " leaves the work area " << area.x()
           << "," << area.y() << " " << area.width() << "x" << area.height();
}

// Where the window's content is cut, a scroll bar lets the pupil reach the rest.
void expectScrollBarsWhereCut(const QWidget* window) {
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const QSize content = scroll->widget()->size(), shown = scroll->viewport()->size();
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), content.width() > shown.width());
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), content.height() > shown.height());
}

QScrollArea* scrollAreaOf(QWidget* control) {
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            return scroll;
    return nullptr;
}

// Whether the control stands whole in the part of its window that is shown.
::testing::AssertionResult inView(QWidget* control) {
    const QScrollArea* scroll = scrollAreaOf(control);
    const QWidget* shownIn = scroll ? scroll->viewport() : control->window();
    const QRect shown(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size());
    const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
    if (shown.contains(at))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << control->objectName().toStdString() << " is out of view: " << at.x() << "," << at.y()
           << " " << at.width() << "x" << at.height() << " in " << shown.x() << "," << shown.y()
           << " " << shown.width() << "x" << shown.height();
}

::testing::AssertionResult xdotool(const QStringList& arguments) {
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << arguments.join(u' ').toStdString();
}

// Scrolls the control into view, as the pupil would with the scroll bars, and puts the real
// pointer (through the X server) on its middle: it must be on the screen's work area, in the
// visible part of its window, and the control must then have the pointer.
::testing::AssertionResult reachOnce(QWidget* control, std::chrono::milliseconds answer) {
    const std::string name = control->objectName().toStdString();
    QScrollArea* scroll = scrollAreaOf(control);
    // The whole control (ensureWidgetVisible would bring an edit box's text cursor alone).
    if (scroll) {
        const QPoint middle = control->mapTo(scroll->widget(), control->rect().center());
        scroll->ensureVisible(middle.x(), middle.y(), control->width() / 2 + 1,
                              control->height() / 2 + 1);
    }
    QApplication::processEvents();
    const QPoint middle = control->mapToGlobal(control->rect().center());
    const QWidget* shownIn = scroll ? scroll->viewport() : control->window();
    if (!QRect(shownIn->mapToGlobal(QPoint(0, 0)), shownIn->size()).contains(middle))
        return ::testing::AssertionFailure()
               << name << " cannot be scrolled into view: " << middle.x() << "," << middle.y()
               << " outside " << shownIn->mapToGlobal(QPoint(0, 0)).x() << ","
               << shownIn->mapToGlobal(QPoint(0, 0)).y() << " " << shownIn->width() << "x"
               << shownIn->height();
    if (!workArea(control).contains(middle))
        return ::testing::AssertionFailure() << name << " stays off the work area";
    // A single screen at the origin: the server's pixels are the logical ones times the ratio.
    const qreal ratio = control->window()->windowHandle()->devicePixelRatio();
    const QPoint native(int(std::lround(middle.x() * ratio)), int(std::lround(middle.y() * ratio)));
    // Away first: scrolled into view, the control may have come to where the pointer stands,
    // and a pointer that does not move tells no control it has come.
    if (auto away =
            xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        !away)
        return away;
    if (auto moved = xdotool({QStringLiteral("mousemove"), QString::number(native.x()),
                              QString::number(native.y())});
        !moved)
        return moved;
    if (!waitUntil([control] { return control->underMouse(); }, answer))
        return ::testing::AssertionFailure()
               << name << " does not get the pointer at " << middle.x() << "," << middle.y();
    return ::testing::AssertionSuccess();
}

// A window that has just opened may still be placed by the window manager or laid out once
// more, so the control is aimed at again where it stands now, as a person would; it must get
// the pointer within the display's answer time all the same.
::testing::AssertionResult reach(QWidget* control) {
    const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswers;
    for (;;) {
        auto reached = reachOnce(control, std::chrono::milliseconds(500));
        if (reached || std::chrono::steady_clock::now() >= deadline)
            return reached;
    }
}

::testing::AssertionResult click(QWidget* control) {
    if (auto reached = reach(control); !reached)
        return reached;
    return xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The caption is drawn whole: the marker and the number of an option, a push button's text.
void expectRoomForCaption(const QAbstractButton* button) {
    const std::string name =
        (button->objectName().isEmpty() ? button->text() : button->objectName()).toStdString();
    if (qobject_cast<const QRadioButton*>(button)) {
        // Where the style draws the marker and the caption.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle* style = button->style();
        const QRect marker =
            style->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        const QRect caption =
            style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        EXPECT_TRUE(button->rect().contains(marker)) << name;
        EXPECT_FALSE(marker.intersects(caption)) << name;
        EXPECT_GE(caption.width(), text.width()) << name;
        EXPECT_GE(caption.height(), text.height()) << name;
        return;
    }
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    EXPECT_LT(text.width(), button->width()) << name;
    EXPECT_LT(text.height(), button->height()) << name;
}

class Screens : public QuizFixture {};

TEST_F(Screens, EveryControlOfThePupilsRoadCanBeReachedAndClicked) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    EXPECT_TRUE(withinWorkArea(Form1));
    Form1->N3Click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    EXPECT_TRUE(withinWorkArea(Form2));
    if (expectStoredPlaces()) {
        EXPECT_EQ(Form1->frameGeometry().topLeft(), QPoint(236, 324));
        EXPECT_EQ(Form1->size(), QSize(845, 362));
        EXPECT_EQ(Form2->frameGeometry().topLeft(), QPoint(221, 188));
        EXPECT_EQ(Form2->size(), QSize(883, 665));
    }
    expectScrollBarsWhereCut(Form2);

    // Every option of every question; one of them, a different place each time, chosen by a
    // real click.
    for (int k = 1; k <= kQuestionCount; ++k) {
        for (int o = 1; o <= 4; ++o) {
            expectRoomForCaption(Form2->Option(k, o));
            ASSERT_TRUE(reach(Form2->Option(k, o))) << "question " << k;
        }
        ASSERT_TRUE(click(Form2->Option(k, (k - 1) % 4 + 1)));
        ASSERT_TRUE(waitUntil([k] { return Form1->AnswerBox(k)->text().size() == 1; })) << k;
    }
    // The last answer ended the test: the grid, each of its boxes within reach.
    ASSERT_TRUE(waitUntil([] { return Form2->isHidden() && Form1->Button2->isVisible(); }));
    EXPECT_TRUE(withinWorkArea(Form1));
    expectScrollBarsWhereCut(Form1);
    for (int n = 1; n <= 37; ++n)
        EXPECT_TRUE(reach(Form1->Edit[size_t(n)]));

    // "Закончить тест" stands whenever the test window does; shown again, it ends the test
    // again.
    Form1->N3Click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    EXPECT_TRUE(withinWorkArea(Form2));
    expectRoomForCaption(Form2->Button1);
    ASSERT_TRUE(click(Form2->Button1));
    EXPECT_TRUE(waitUntil([] { return Form2->isHidden(); }));

    // "Сохранить результаты" opens the save dialog, within the work area too.
    expectRoomForCaption(Form1->Button2);
    ModalScript script;
    ::testing::AssertionResult dialogPlaced = ::testing::AssertionFailure() << "no dialog";
    script.then([&dialogPlaced](QDialog* d) {
        dialogPlaced = withinWorkArea(d);
        // The name box and the dialog's buttons in reach on the screen, not under a panel.
        EXPECT_TRUE(reach(d->findChild<QLineEdit*>(kSaveDialogFileNameEdit)));
        for (auto* button : d->findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                EXPECT_TRUE(reach(button)) << button->text().toStdString();
            }
        }
        d->reject();
    });
    ASSERT_TRUE(click(Form1->Button2));
    EXPECT_TRUE(waitUntil([&script] { return script.done(); }));
    EXPECT_TRUE(dialogPlaced);
}

// A pupil on the keyboard alone never scrolls: as each question comes, its options, where the
// keyboard goes, are in the part of the window shown.
TEST_F(Screens, TheCurrentQuestionIsInViewWithoutScrolling) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    Form1->N3Click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2));
    for (int k = 1; k <= kQuestionCount; ++k) {
        QApplication::processEvents();
        ASSERT_EQ(Form2->focusWidget(), Form2->Option(k, 1)) << "question " << k;
        EXPECT_TRUE(inView(Form2->RadioGroup[size_t(k)])) << "question " << k;
        QTest::keyClick(Form2->Option(k, 1), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([k] { return !Form1->AnswerBox(k)->text().isEmpty(); })) << k;
    }
}

// The boxes stand within the work area, and their buttons show their captions whole and
// take the real pointer.
TEST_F(Screens, BoxesStandOnTheScreenWithTheirButtonsWhole) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    const auto lookAt = [](QDialog* d) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        EXPECT_TRUE(withinWorkArea(d)) << d->windowTitle().toStdString();
        for (auto* button : d->findChildren<QPushButton*>()) {
            expectRoomForCaption(button);
            EXPECT_TRUE(reach(button)) << button->text().toStdString();
        }
    };
    ModalScript script;
    // The longest message, then a registration: four prompts and the question.
    script.then([&](QDialog* d) {
        lookAt(d);
        d->done(mrOk);
    });
    for (int step = 1; step <= 4; ++step)
        script.then([&](QDialog* d) {
            lookAt(d);
            d->done(mrCancel);
        });
    script.then([&](QDialog* d) {
        lookAt(d);
        d->done(mrNo);
    });
    Form1->N9Click();
    Form1->N1Click();
    EXPECT_TRUE(script.done());
}

} // namespace
