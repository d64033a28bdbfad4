#pragma once
// The quiz's texts as a pupil reads them, written out here rather than taken from the program,
// for the tests that check the program shows them byte for byte.
#include <QString>

// The instruction, its missing space after "изменить." and its trailing blank included.
inline const QString kInstruction =
    QStringLiteral("Для начала тестирования нажмите кнопку \"Регистрация\". Введите Фамилию Имя "
                   "Отчество Класс. Следуйте подсказкам. Затем выберите Тест. В каждом тесте 18 "
                   "вопросов. Справа в открывшемся окне выберите ответ. После выбора ответ нельзя "
                   "будет изменить.Для досрочного окончания нажмите \"Закончить тест\". "
                   "Результаты тестирования можно будет сохранить нажав на \"Сохранить "
                   "результаты\", указав путь сохранения и имя файла ");
