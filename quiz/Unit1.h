#pragma once
// The main window: menu, title label, results grid; the pupil's data and the percentage.
#include "Forms.h"
#include "ResultsFile.h"
#include "ResultsFormat.h"
#include "SaveDialog.h"
#include "TextFile.h"

#include <QString>
#include <array>

// The pupil, as the latest registration left them (8-bit strings folded to Windows-1251).
extern QString Surname;
extern QString FirstName;
extern QString Patronymic;
extern QString SchoolClass;
// The completion percentage of the latest end of the test.
extern int Percent;

class TForm1 : public TForm {
    Q_OBJECT

public:
    TForm1();

    TButton* Button2 = nullptr;
    TSaveDialog* SaveDialog1;
    TMenuItem* N1;
    TMenuItem* N2;
    TMenuItem* N3;
    TMenuItem* N8;
    TMenuItem* N9;
    TMenuItem* N10;
    // Label1..Label26 and Edit1..Edit37 by their numbers; index 0 is unused.
    std::array<TLabel*, 27> Label{};
    std::array<TEdit*, 38> Edit{};
    // Question k's two boxes in the results grid: the pupil's answer and the correct one.
    TEdit* AnswerBox(int k) const { return Edit[size_t(2 * k - 1)]; }
    TEdit* CorrectBox(int k) const { return Edit[size_t(2 * k)]; }

    void N1Click();
    void N3Click();
    void N9Click();
    void N10Click();
    void Button2Click();

    // Writes the results file to the path, checking after every step; a failure raises
    // EInOutError.
    void SaveResults(const QString& path, FileSystem& fs = SystemFileSystem());
};

extern TForm1* Form1;

// The texts of the two information messages.
QString InstructionText();
QString AboutText();
