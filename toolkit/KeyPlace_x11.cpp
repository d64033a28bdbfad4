#include "KeyPlace.h"

// X and Wayland number keys by their evdev code + 8, row by row on a US keyboard.
Qt::Key LetterAtPlace(quint32 code) {
    static constexpr KeyRow kRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};
    return LetterInRows(kRows, 3, code);
}
