#include "Unit2.h"

#include "Descriptions.h"
#include "QuestionBank.h"
#include "QuestionText.h"
#include "ResultsFormat.h"
#include "Unit1.h"

#include <QFile>
#include <QResource>

int CorrectCount;

namespace {

// Question k in words, from the source the pictures were rendered from; empty when the
// source does not hold it. The source is read when a screen reader first asks.
const QuestionText& questionText(int k) {
    static const std::vector<QuestionText> texts = [] {
        std::vector<QuestionText> byNumber(kQuestionCount + 1);
        QFile source(QStringLiteral(":/questions.txt"));
        if (source.open(QIODevice::ReadOnly))
            for (QuestionText& text : ParseQuestions(QString::fromUtf8(source.readAll())))
                if (text.number >= 1 && text.number <= kQuestionCount)
                    byNumber[size_t(text.number)] = std::move(text);
        return byNumber;
    }();
    return texts.at(size_t(k));
}

} // namespace

TForm2* Form2;

TForm2::TForm2() : TForm(Form2Description()) {
    // The pictures' data, made with the window: they stay compressed where the program
    // carries them until first shown.
    for (int k = 1; k <= kQuestionCount; ++k) {
        const QResource picture(QStringLiteral(":/pictures/Image%1.jpg").arg(k));
        if (picture.isValid() && picture.compressionAlgorithm() == QResource::NoCompression)
            pictures_[size_t(k)] = QByteArrayView(picture.data(), picture.size());
    }
    // The controls, built after the main window's first frame at start.
    WhenBuilt([this] { bindControls(); });
}

void TForm2::bindControls() {
    for (int k = 1; k <= kQuestionCount; ++k) {
        RadioGroup[size_t(k)] = Find<TGroupBox>(QStringLiteral("RadioGroup%1").arg(k));
        Image[size_t(k)] = Find<TImage>(QStringLiteral("Image%1").arg(k));
    }
    for (int n = 1; n <= 4 * kQuestionCount; ++n)
        RadioButton[size_t(n)] = Find<TRadioButton>(QStringLiteral("RadioButton%1").arg(n));
    Panel1 = Find<TPanel>(u"Panel1");
    Button1 = Find<TButton>(u"Button1");

    for (int k = 1; k <= kQuestionCount; ++k) {
        const QByteArrayView jpeg = pictures_[size_t(k)];
        Image[size_t(k)]->SetJpeg(reinterpret_cast<const uchar*>(jpeg.data()), jpeg.size());
    }
    // While the pupil reads a page, the next page's pictures are decoded.
    for (int k = 1; k <= kQuestionCount; ++k) {
        QList<TImage*> next;
        for (int n = k + 1; n <= kQuestionCount; ++n)
            if (QuestionAt(n).page == QuestionAt(k).page + 1)
                next << Image[size_t(n)];
        Image[size_t(k)]->SetNext(next);
    }

    // A screen reader reads each picture as its question and options, the caption box with
    // its question, so that the pupil hears it on coming to the options, and each option
    // button as its option.
    for (int k = 1; k <= kQuestionCount; ++k) {
        Image[size_t(k)]->SetSpokenText([k] { return questionText(k).Spoken(); });
        RadioGroup[size_t(k)]->SetSpokenText([k] { return questionText(k).question; });
        // Where the pupil is, which the caption shows only by its number.
        const QString where = QStringLiteral("Вопрос %1 из %2").arg(k).arg(kQuestionCount);
        RadioGroup[size_t(k)]->setAccessibleDescription(where);
        for (int option = 1; option <= 4; ++option) {
            Option(k, option)->SetSpokenText(
                [k, option] { return questionText(k).SpokenOption(option); });
            Option(k, option)->setAccessibleDescription(where);
        }
    }

    // The 72 option handlers, RadioButton1Click..RadioButton72Click: each answers its
    // question with its option.
    for (int k = 1; k <= kQuestionCount; ++k)
        for (int option = 1; option <= 4; ++option)
            OnClick(Option(k, option), [this, k, option] { AnswerQuestion(k, option); });
    OnClick(Button1, [this] { Button1Click(); });
}

void TForm2::AnswerQuestion(int k, int option) {
    const Question& question = QuestionAt(k);
    if (option == question.correct)
        ++CorrectCount;
    if (LastOfPage(k)) {
        for (int next = k + 1; next <= kQuestionCount && QuestionAt(next).page == question.page + 1;
             ++next)
            Image[size_t(next)]->setVisible(true);
    }
    // Keyboard focus goes on to the next question's options. Left to Qt, it would pass from
    // the hidden button to "Закончить тест", and Tab could not bring it back: an option
    // button that takes focus takes Tab from all the others. (The window's focus, whether or
    // not the window is active just now.)
    bool hadFocus = false;
    for (int i = 1; i <= 4; ++i) {
        TRadioButton* button = Option(k, i);
        if (focusWidget() == button) {
            button->clearFocus();
            hadFocus = true;
        }
    }
    RadioGroup[size_t(k)]->setVisible(false);
    for (int i = 1; i <= 4; ++i)
        Option(k, i)->setVisible(false);
    if (k < kQuestionCount) {
        RadioGroup[size_t(k + 1)]->setVisible(true);
        for (int i = 1; i <= 4; ++i)
            Option(k + 1, i)->setVisible(true);
        // On a screen too small for the window the next options may lie outside the part
        // shown; the keyboard goes to them, so the pupil must see them.
        ScrollIntoView(RadioGroup[size_t(k + 1)]);
        if (hadFocus)
            Option(k + 1, 1)->setFocus();
    }
    Form1->AnswerBox(k)->setText(QString::number(option));
    Form1->CorrectBox(k)->setText(QString::number(question.correct));
    // Either box of the row says the whole row, so the pupil hears the two answers side by
    // side rather than comparing boxes by ear (the row spoken with the Cyrillic А).
    const QString row =
        QStringLiteral("А%1: ваш ответ %2, правильный %3").arg(k).arg(option).arg(question.correct);
    Form1->AnswerBox(k)->setAccessibleDescription(row);
    Form1->CorrectBox(k)->setAccessibleDescription(row);
    if (k == kQuestionCount)
        FinishTest();
}

void TForm2::FinishTest() {
    const bool wasActive = isActiveWindow();
    Hide();
    for (int n = 1; n <= 25; ++n)
        Form1->Label[size_t(n)]->setVisible(true);
    for (int n = 1; n <= 36; ++n)
        Form1->Edit[size_t(n)]->setVisible(true);
    Form1->Button2->setVisible(true);
    Form1->Label[26]->setVisible(true);
    Form1->Edit[37]->setVisible(true);
    Percent = PercentOf(CorrectCount);
    Form1->Edit[37]->setText(QString::number(Percent));
    // The box shows the number alone; spoken, it carries its sign and how many were right.
    Form1->Edit[37]->setAccessibleDescription(
        QStringLiteral("%1 %, верно %2 из %3").arg(Percent).arg(CorrectCount).arg(kQuestionCount));
    // The result is what the pupil meets next: the keyboard goes to the percentage (a screen
    // reader says it with its label), and to the main window when the test window had it.
    Form1->Edit[37]->setFocus();
    if (wasActive)
        Form1->activateWindow();
}

void TForm2::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    // Coming back to the test, the keyboard comes back to the question (a screen reader says
    // it), not to "Закончить тест" that left it.
    for (int k = 1; k <= kQuestionCount; ++k)
        if (!RadioGroup[size_t(k)]->isHidden()) {
            ScrollIntoView(RadioGroup[size_t(k)]);
            Option(k, 1)->setFocus();
        }
}

void TForm2::Button1Click() {
    FinishTest();
}
