/*
 * Runs the main window, from registration to the saved results. Registration fills the global
 * pupil strings and, once confirmed, unhides N2; N3 opens the test window. That window writes each
 * answer into this window's grid and sets Percent when the test ends. Button2 then asks for a
 * path, and SaveResults gathers the globals and the grid into one sheet for WriteResultsFile. The
 * menu is bound in the constructor, but Button2, Label and Edit stay null until the WhenBuilt
 * callback runs.
 */
#include "Unit1.h"

#include "Descriptions.h"
#include "Dialogs.h"
#include "Unit2.h"

QString Surname;
QString FirstName;
QString Patronymic;
QString SchoolClass;
// Zero until FinishTest first sets it, being a global with no initializer.
int Percent;

TForm1* Form1;

TForm1::TForm1() : TForm(Form1Description()) {
    N1 = Find<TMenuItem>(u"N1");
    N2 = Find<TMenuItem>(u"N2");
    N3 = Find<TMenuItem>(u"N3");
    N8 = Find<TMenuItem>(u"N8");
    N9 = Find<TMenuItem>(u"N9");
    N10 = Find<TMenuItem>(u"N10");
    SaveDialog1 = new TSaveDialog(SaveDialog1Description(), this);
    OnClick(N1, [this] { N1Click(); });
    OnClick(N3, [this] { N3Click(); });
    OnClick(N9, [this] { N9Click(); });
    OnClick(N10, [this] { N10Click(); });

    // The title label and the results grid, built after the first frame at start.
    WhenBuilt([this] {
        Button2 = Find<TButton>(u"Button2");
        for (int n = 1; n < int(Label.size()); ++n)
            Label[size_t(n)] = Find<TLabel>(QStringLiteral("Label%1").arg(n));
        // With 38 slots this binds Edit1 to Edit37; slot 0 stays null.
        for (int n = 1; n < int(Edit.size()); ++n)
            Edit[size_t(n)] = Find<TEdit>(QStringLiteral("Edit%1").arg(n));
        OnClick(Button2, [this] { Button2Click(); });
    });
}

void TForm1::N1Click() {
    // Each answer replaces its global at once, so declining the confirmation at the end still
    // keeps the new data.
    Surname = InputBox(QStringLiteral("Регистрация: 1 шаг из 4"), QStringLiteral("Введите Фамилию"),
                       QString());
    FirstName = InputBox(QStringLiteral("Регистрация: 2 шаг из 4"), QStringLiteral("Введите Имя"),
                         QString());
    Patronymic = InputBox(QStringLiteral("Регистрация: 3 шаг из 4"),
                          QStringLiteral("Введите Отчество"), QString());
    SchoolClass = InputBox(QStringLiteral("Регистрация: 4 шаг из 4"),
                           QStringLiteral("Введите Класс"), QString());
    const QString confirmation =
        Surname + QStringLiteral(" ") + FirstName + QStringLiteral(" ") + Patronymic +
        QStringLiteral(" учащийся ") + SchoolClass +
        QStringLiteral(" класса. Вы зарегистрировались. Начнем тестирование?");
    if (MessageDlg(confirmation, mtInformation, {mbYes, mbNo}) == mrYes) {
        // "теcт" carries a Latin c (0x63), as it always has.
        MessageDlg(QStringLiteral("Выберите те") + QChar(0x63) + QStringLiteral("т"), mtWarning,
                   {mbOK});
        // Not undone here: a later registration answered with No leaves N2 visible.
        N2->setVisible(true);
    }
}

void TForm1::N3Click() {
    Form2->Show();
    // Label[2] is null until the controls are built, so this handler must not run before then.
    Label[2]->SetCaption(QStringLiteral("Тест 1"));
}

QString InstructionText() {
    return QStringLiteral("Для начала тестирования нажмите кнопку \"Регистрация\". Введите "
                          "Фамилию Имя Отчество Класс. ") +
           QStringLiteral(
               "Следуйте подсказкам. Затем выберите Тест. В каждом тесте 18 вопросов. ") +
           QStringLiteral("Справа в открывшемся окне выберите ответ. После выбора ответ нельзя "
                          "будет изменить.") +
           QStringLiteral("Для досрочного окончания нажмите \"Закончить тест\". Результаты "
                          "тестирования можно будет сохранить нажав на \"Сохранить результаты\", "
                          "указав путь сохранения и имя файла ");
}

QString AboutText() {
    return QStringLiteral("Программа \"Сувелар 1.0\" написана на языке C++ и служит для "
                          "подготовки к ЕГЭ по информатике (часть А)") +
           QStringLiteral(" для учащихся 10-11 классов.") +
           QStringLiteral(" Автор программы — учащийся 11 класса средней общеобразовательной "
                          "школы; программу можно свободно копировать и передавать другим.") +
           QStringLiteral("  Ждите новой версии программы.");
}

void TForm1::N9Click() {
    MessageDlg(InstructionText(), mtInformation, {mbOK});
}

void TForm1::N10Click() {
    MessageDlg(AboutText(), mtInformation, {mbOK});
}

void TForm1::Button2Click() {
    if (!SaveDialog1->Execute())
        return;
    SaveResults(SaveDialog1->FileName);
}

void TForm1::SaveResults(const QString& path, FileSystem& fs) {
    // Nothing runs between here and the end of the writing, so the boxes are read up front.
    ResultsSheet sheet{Surname, FirstName, Patronymic, SchoolClass, {}, {}, Percent};
    // Question k goes to slot k - 1 from Edit[2k - 1] and Edit[2k]: question 3 reads Edit5 and
    // Edit6 into slot 2. Question 18 ends at Edit36, which leaves Edit37 for the percentage.
    for (int k = 1; k <= kQuestionCount; ++k) {
        sheet.answers[size_t(k - 1)] = AnswerBox(k)->text();
        sheet.correct[size_t(k - 1)] = CorrectBox(k)->text();
    }
    // Nothing is caught here, so an EInOutError passes on through Button2Click.
    WriteResultsFile(path, sheet, fs);
}
