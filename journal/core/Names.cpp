#include "Names.h"
#include <array>

namespace {

// A character of a key: lower case, Ё as Е, a Latin look-alike as its Cyrillic twin.
char16_t keyChar(QChar c) {
    c = c.toLower();
    return c == u'ё' ? u'е' : CyrillicTwin(c.unicode());
}

// The same for the characters names are made of, looked up: the journal makes keys for every
// pupil of every file it reads.
constexpr int kBlank = -1; // left out
constexpr std::array<int, 128> kAsciiKey = [] {
    std::array<int, 128> table{};
    for (char16_t c = 0; c < 128; ++c)
        table[c] = c == u' ' || (c >= u'\t' && c <= u'\r')
                       ? kBlank
                       : CyrillicTwin(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    return table;
}();

} // namespace

QChar* WriteCompareKey(QStringView text, QChar* to) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int k;
        if (u < 0x80)
            k = kAsciiKey[u];
        else if (u >= u'А' && u <= u'Я')
            k = u + (u'а' - u'А');
        else if (u >= u'а' && u <= u'я')
            k = u;
        else
            k = c.isSpace() ? kBlank : keyChar(c);
        if (k != kBlank)
            *to++ = QChar(char16_t(k));
    }
    return to;
}

QString CompareKey(QStringView text) {
    QString key(text.size(), Qt::Uninitialized);
    key.truncate(WriteCompareKey(text, key.data()) - key.constData());
    return key;
}
