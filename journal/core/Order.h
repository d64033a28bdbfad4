#pragma once
// The order a school lists its pupils in: class by class (7А, 7Б, 11Б: number, then letter),
// by name within a class, and names read as they are grouped into one pupil (CompareKey), so a
// name typed with Latin look-alike letters stands where its Cyrillic twin does, beside it.
#include "ResultsParser.h"

#include <QCollator>
#include <QString>
#include <QStringView>
#include <vector>

// Russian alphabetical order, numbers by value ("ученик2" before "ученик10"), fixed, the same
// on every machine.
QCollator RussianCollator();

// A name as it is ordered: lower case, Ё as Е, one blank between words and none around them,
// and in a word whose Latin letters all look Cyrillic, those letters as their Cyrillic twins:
// "Koвалёв" typed with a Latin K and o is "ковалев"; "Smith" stays Latin.
QString NameOrderText(QStringView name);

// Classes as a school lists them, compared as typed classes are (CompareKey): by number, then
// by letter (7А, 7Б, 10, 10А, 11Б); classes without a number after those, by name; no class
// last. Negative, zero or positive as a is before, the same as, or after b.
int CompareSchoolClasses(QStringView a, QStringView b);

// The class as a school writes it, when it is a number with Cyrillic letters (or their Latin
// look-alikes) after it: the number, then the letters in upper case, no blank ("7 а", "7A" and
// "7а" are "7А"; "11 б" is "11Б"); else empty.
QString SchoolClassName(QStringView typed);

// A class of the files, however its pupils typed it, and the one name the outputs give it:
// SchoolClassName when it has one, else the spelling most of its files have (of equals, the
// first in Russian order); empty for the files without a class.
struct NamedClass {
    QString key; // CompareKey
    QString name;
};
// The classes of the files, each once, in the school's order.
std::vector<NamedClass> SchoolClasses(const std::vector<const PupilResult*>& results);
std::vector<NamedClass> SchoolClasses(const std::vector<PupilResult>& results);

// Pupils as a school lists them (Order.h): class by class, by name within a class, a pupil's
// files together (however the name was typed) and in the order of their paths.
void SortJournal(std::vector<PupilResult>& pupils);
// Whether a comes before b in a Russian alphabetical order.
bool RussianLess(const QString& a, const QString& b);
