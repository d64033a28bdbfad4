#pragma once
// The program's texts are 8-bit Windows-1251 strings. Widgets hold QString, so text is
// folded through the code page where it enters (input boxes) and encoded where it leaves
// (the results file).
#include <QString>
#include <string>
#include <string_view>

namespace cp1251 {

// Windows-1251 bytes of the text; a character without a Windows-1251 form becomes '?'.
std::string encode(const QString& text);

// Text of Windows-1251 bytes (the one unassigned byte, 0x98, decodes to U+FFFD).
QString decode(std::string_view bytes);

// What an 8-bit string holds once the text has been stored in it.
inline QString fold(const QString& text) {
    return decode(encode(text));
}

} // namespace cp1251
