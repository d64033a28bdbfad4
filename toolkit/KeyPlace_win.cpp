#include "KeyPlace.h"

// Windows numbers keys by their set 1 scan codes (Qt keeps the extended-key bit above them,
// which no letter key has), row by row on a US keyboard.
Qt::Key LetterAtPlace(quint32 code) {
    static constexpr KeyRow kRows[] = {
        {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    return LetterInRows(kRows, 3, code);
}
