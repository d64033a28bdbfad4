#pragma once
// The class list: who should have handed in a file.
#include "Journal.h"

#include <optional>

struct RosterEntry {
    QString name;        // "Фамилия Имя Отчество", blanks as typed but trimmed
    QString schoolClass; // empty when the line gives none
};

// One pupil a line: the name, then optionally a tab or a semicolon and the class. UTF-8 (with
// or without a byte-order mark) or, when the bytes are not UTF-8, Windows-1251; CR LF or LF.
// Blank lines are skipped.
std::vector<RosterEntry> ParseRoster(const QByteArray& bytes);

// The list read from a file, or nothing with the reason in error.
std::optional<std::vector<RosterEntry>> ReadRoster(const QString& path, QString* error);

// Whether the file is that pupil's: the names compared as typed names are, and the classes too
// when the list gives one.
bool RosterMatches(const RosterEntry& entry, const PupilResult& result);
