#pragma once
// The Latin letter at a key's place on a US keyboard, whatever the layout, from the code the
// system gives the key (QKeyEvent::nativeScanCode); Qt::Key_unknown for a key with no letter.
#include <Qt>

Qt::Key LetterAtPlace(quint32 code);

struct KeyRow {
    quint32 first; // the code of the row's first letter
    const char* letters;
};
// Looks the code up in rows of consecutive codes.
Qt::Key LetterInRows(const KeyRow* rows, int count, quint32 code);
