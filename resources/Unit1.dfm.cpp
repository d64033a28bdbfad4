// Stored description of the main window Form1.
#include "Descriptions.h"

#include <array>

// Window descriptions, laid out by hand as the windows are.
// clang-format off
namespace {

const QColor kRed(0xFF, 0x00, 0x00);
const FontDescription kHeading{13, true};
const FontDescription kRowCaption{13, true, false, kRed};

// Row captions of questions 1..18; question 2's begins with a Latin A.
const std::array<const char16_t*, 18> kRowCaptions = {
    u"А1",  u"A2",  u"А3",  u"А4",  u"А5",  u"А6",  u"А7",  u"А8",  u"А9",
    u"А10", u"А11", u"А12", u"А13", u"А14", u"А15", u"А16", u"А17", u"А18"};

// Column headings of each block, left to right.
const char16_t* const kNumberHeading = u"№ вопроса";
const char16_t* const kAnswerHeading = u"Ваш ответ";
const char16_t* const kCorrectHeading = u"Правильный ответ";

QString rowCaptionName(int k) {
    // Label5 and Label6 head questions 1 and 2; Label10..Label25 the rest.
    const int number = k <= 2 ? 4 + k : 7 + k;
    return QStringLiteral("Label%1").arg(number);
}

// The results grid, question rows by rule: two blocks of nine rows 24 pixels apart. Its
// row caption and column heading name each box, "А1, ваш ответ", as a pupil reads the grid;
// the headings name the boxes (and row captions) of their block. Spoken, every row begins
// with the Cyrillic А: a Russian voice reads question 2's Latin A as another letter.
void addGridRows(QHash<QString, ControlDescription>& descriptions) {
    const auto spoken = [](const QString& row, const char16_t* heading) {
        return row + QStringLiteral(", ") + QString::fromUtf16(heading).toLower();
    };
    for (int k = 1; k <= 18; ++k) {
        const int r = (k - 1) % 9;
        const int top = 64 + 24 * r;
        const bool left = k <= 9;
        const QString name = rowCaptionName(k);
        const QString caption = QString::fromUtf16(kRowCaptions[size_t(k - 1)]);
        const QString row = QStringLiteral("А%1").arg(k);
        const QString answer = QStringLiteral("Edit%1").arg(2 * k - 1);
        const QString correct = QStringLiteral("Edit%1").arg(2 * k);
        descriptions.insert(name, {Kind::Label, name, QRect(left ? 40 : 456, top, left ? 19 : 27, 16),
                            caption, kRowCaption, false, {}, false, {answer, correct},
                            row != caption ? row : QString()});
        descriptions.insert(answer, {Kind::Edit, answer, QRect(left ? 136 : 560, top, 41, 21), {}, {},
                              false, {}, false, {}, spoken(row, kAnswerHeading)});
        descriptions.insert(correct, {Kind::Edit, correct, QRect(left ? 256 : 688, top, 41, 21), {}, {},
                               false, {}, false, {}, spoken(row, kCorrectHeading)});
        // The block's headings over its row captions, answers and correct answers.
        static constexpr int kLeftHeadings[] = {1, 3, 4}, kRightHeadings[] = {7, 8, 9};
        const int* headings = left ? kLeftHeadings : kRightHeadings;
        const QString named[] = {name, answer, correct};
        for (int column = 0; column < 3; ++column)
            descriptions[QStringLiteral("Label%1").arg(headings[column])].labelFor << named[column];
    }
}

} // namespace

FormDescription Form1Description() {
    FormDescription form{QStringLiteral("Form1"), QStringLiteral("Сувелар 1.0"), {236, 324}, {853, 396},
                  {}, {}};

    form.menu = {
        {QStringLiteral("N1"), QStringLiteral("Регистрация")},
        {QStringLiteral("N2"), QStringLiteral("Выбор теста"), {}, false},
        {QStringLiteral("N3"), QStringLiteral("Тест 1"), QStringLiteral("N2")},
        {QStringLiteral("N8"), QStringLiteral("Информация")},
        {QStringLiteral("N9"), QStringLiteral("Инструкция"), QStringLiteral("N8")},
        {QStringLiteral("N10"), QStringLiteral("Об авторе"), QStringLiteral("N8")},
    };

    QHash<QString, ControlDescription> descriptions;
    auto add = [&descriptions](ControlDescription desc) { descriptions.insert(desc.name, std::move(desc)); };
    add({Kind::Button, QStringLiteral("Button2"), QRect(648, 288, 185, 41),
         QStringLiteral("Сохранить результаты"), kHeading, false});
    add({Kind::Label, QStringLiteral("Label2"), QRect(368, 8, 7, 24), {}, {19, true, true, kRed}});
    const struct {
        const char16_t* name;
        int left, width;
        const char16_t* caption;
    } headings[] = {
        {u"Label1", 8, 82, kNumberHeading},   {u"Label3", 120, 77, kAnswerHeading},
        {u"Label4", 224, 140, kCorrectHeading}, {u"Label7", 424, 82, kNumberHeading},
        {u"Label8", 544, 77, kAnswerHeading}, {u"Label9", 656, 140, kCorrectHeading},
    };
    for (const auto& h : headings)
        add({Kind::Label, QString::fromUtf16(h.name), QRect(h.left, 40, h.width, 16), QString::fromUtf16(h.caption),
             kHeading, false});
    addGridRows(descriptions);
    add({Kind::Label, QStringLiteral("Label26"), QRect(304, 296, 182, 20),
         QStringLiteral("Процент выполнения"), {16, true}, false, {}, true,
         {QStringLiteral("Edit37")}});
    add({Kind::Edit, QStringLiteral("Edit37"), QRect(496, 296, 105, 21), {}, {}, false});

    // Creation order is the order of declaration; it also gives the Tab order.
    QStringList order = {QStringLiteral("Button2"), QStringLiteral("Label2"),
                         QStringLiteral("Label1"),  QStringLiteral("Label3"),
                         QStringLiteral("Label4"),  QStringLiteral("Edit2"),
                         QStringLiteral("Edit3"),   QStringLiteral("Label5"),
                         QStringLiteral("Label6"),  QStringLiteral("Edit1")};
    for (int n = 4; n <= 12; ++n)
        order << QStringLiteral("Edit%1").arg(n);
    order << QStringLiteral("Label7") << QStringLiteral("Label8") << QStringLiteral("Label9");
    for (int n = 13; n <= 36; ++n)
        order << QStringLiteral("Edit%1").arg(n);
    for (int n = 10; n <= 25; ++n)
        order << QStringLiteral("Label%1").arg(n);
    order << QStringLiteral("Edit37") << QStringLiteral("Label26");

    form.controls = InCreationOrder(form.name, std::move(descriptions), order);
    return form;
}

SaveDialogSettings SaveDialog1Description() {
    return {QStringLiteral("SaveDialog1"), QStringLiteral("Сохранить как..."),
            QStringLiteral("Текстовый документ|*.text|*.txt"),
            QStringLiteral("C:\\Documents and Settings\\Admin\\Рабочий стол\\Результат.txt")};
}
// clang-format on
