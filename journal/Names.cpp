/*
 * Folds typed text into a comparison key character by character, lowering the case first so that
 * the replacement tables need only small letters.
 */
#include "Names.h"
#include <iterator>

QString CompareKey(QStringView text) {
    static constexpr char16_t kLatin[] = u"abcehkmoptx";
    static constexpr char16_t kCyrillic[] = u"авсенкмортх";
    QString key;
    key.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        c = c.toLower();
        if (c == u'ё')
            c = u'е';
        // The tables pair up by position; the bound leaves out the closing null.
        for (size_t i = 0; i + 1 < std::size(kLatin); ++i)
            if (c == kLatin[i])
                c = kCyrillic[i];
        key += c;
    }
    return key;
}
