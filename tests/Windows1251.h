#pragma once
// Windows-1251 as the C library's own code page table has it: a reading of the code page
// that owes nothing to the program's, to check the program's files against.
#include <QByteArray>
#include <QString>
#include <cerrno>
#include <iconv.h>
#include <unordered_map>

namespace windows1251 {

namespace detail {

class Table {
public:
    Table()
        : toBytes_(iconv_open("CP1251", "UTF-32LE")), toText_(iconv_open("UTF-32LE", "CP1251")) {}
    ~Table() {
        iconv_close(toBytes_);
        iconv_close(toText_);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool usable() const { return toBytes_ != iconv_t(-1) && toText_ != iconv_t(-1); }

    // The byte of one character, or -1 when the code page has none.
    int byteOf(char32_t c) {
        const auto found = bytes_.find(c);
        if (found != bytes_.end())
            return found->second;
        unsigned char in[4] = {uchar(c), uchar(c >> 8), uchar(c >> 16), uchar(c >> 24)};
        char out[8];
        char* from = reinterpret_cast<char*>(in);
        char* to = out;
        size_t inLeft = sizeof in, outLeft = sizeof out;
        iconv(toBytes_, nullptr, nullptr, nullptr, nullptr);
        const bool ok =
            iconv(toBytes_, &from, &inLeft, &to, &outLeft) != size_t(-1) && to - out == 1;
        const int byte = ok ? uchar(out[0]) : -1;
        bytes_.emplace(c, byte);
        return byte;
    }

    // The character of one byte, or U+FFFD for the byte the code page leaves unassigned.
    char32_t charOf(uchar byte) {
        char in[1] = {char(byte)};
        unsigned char out[8];
        char* from = in;
        char* to = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(toText_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toText_, &from, &inLeft, &to, &outLeft) == size_t(-1) ||
            to - reinterpret_cast<char*>(out) != 4)
            return 0xFFFD;
        return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
               char32_t(out[3]) << 24;
    }

private:
    iconv_t toBytes_;
    iconv_t toText_;
    std::unordered_map<char32_t, int> bytes_;
};

inline Table& table() {
    static Table t;
    return t;
}

} // namespace detail

inline bool available() {
    return detail::table().usable();
}

// One byte per character; '?' for a character the code page lacks, a lone surrogate too.
inline QByteArray encode(const QString& text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        const int byte = detail::table().byteOf(c);
        bytes.append(byte < 0 || c == 0xFFFD ? '?' : char(byte));
    }
    return bytes;
}

inline QString decode(const QByteArray& bytes) {
    QString text;
    for (const char b : bytes) {
        const char32_t c = detail::table().charOf(uchar(b));
        text.append(QChar::fromUcs4(c));
    }
    return text;
}

// What an 8-bit string holds once the text is stored in it.
inline QString fold(const QString& text) {
    return decode(encode(text));
}

} // namespace windows1251
