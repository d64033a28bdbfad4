#pragma once
// How the journal tells that two typed names or classes are the same: pupils type them by
// hand, in either keyboard layout, with blanks where they like.
#include <QString>
#include <QStringView>

// The text without blanks, in lower case, Ё as Е, and the Latin letters that look like
// Cyrillic ones (A B C E H K M O P T X, either case) as their Cyrillic twins: "11 Б", "11б" and
// "11Б" give one key, as do "9B" typed with a Latin B and "9В".
QString CompareKey(QStringView text);
