#pragma once
// The test window: the question pictures on their pages, one question's caption box and
// option buttons at a time, and "Закончить тест"; the count of right answers.
#include "Forms.h"

#include <QByteArrayView>
#include <array>

// Right answers so far; it only grows.
extern int CorrectCount;

class TForm2 : public TForm {
    Q_OBJECT

public:
    TForm2();

    // By their numbers; index 0 is unused.
    std::array<TGroupBox*, 19> RadioGroup{};
    std::array<TRadioButton*, 73> RadioButton{};
    std::array<TImage*, 19> Image{};
    // Option button i (1..4) of question k: RadioButton4(k-1)+i.
    TRadioButton* Option(int k, int i) const { return RadioButton[size_t(4 * (k - 1) + i)]; }
    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;

    // Answers question k (1..18) with option 1..4.
    void AnswerQuestion(int k, int option);
    void FinishTest();
    void Button1Click();

    // Question k's picture as the program carries it (JPEG); empty if it is missing.
    QByteArrayView Picture(int k) const { return pictures_[size_t(k)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindControls();

    std::array<QByteArrayView, 19> pictures_{};
};

extern TForm2* Form2;
