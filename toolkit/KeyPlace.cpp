/*
 * Finds a key's letter by its code's offset within a row.
 */
#include "KeyPlace.h"

#include <cstring>

Qt::Key LetterInRows(const KeyRow* rows, int count, quint32 code) {
    for (int i = 0; i < count; ++i)
        if (code >= rows[i].first && code - rows[i].first < std::strlen(rows[i].letters))
            return Qt::Key(rows[i].letters[code - rows[i].first]);
    return Qt::Key_unknown;
}
