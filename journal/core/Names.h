#pragma once
// How the journal tells that two typed names or classes are the same: pupils type them by
// hand, in either keyboard layout, with blanks where they like.
#include <QString>
#include <QStringView>
#include <cstddef>
#include <iterator>

// A lower-case Latin letter that looks like a Cyrillic one (a b c e h k m o p t x) as its
// Cyrillic twin; any other character as it is.
constexpr char16_t CyrillicTwin(char16_t c) {
    constexpr char16_t kLatin[] = u"abcehkmoptx";
    constexpr char16_t kCyrillic[] = u"авсенкмортх";
    for (std::size_t i = 0; i + 1 < std::size(kLatin); ++i)
        if (c == kLatin[i])
            return kCyrillic[i];
    return c;
}

// The text without blanks, in lower case, Ё as Е, and the Latin letters that look like
// Cyrillic ones (A B C E H K M O P T X, either case) as their Cyrillic twins: "11 Б", "11б" and
// "11Б" give one key, as do "9B" typed with a Latin B and "9В".
QString CompareKey(QStringView text);
// The same written at to, which has room for text.size() characters; returns the key's end.
QChar* WriteCompareKey(QStringView text, QChar* to);
