// make_icon: draws the program icon MAINICON, a question sheet with a check mark, and the
// journal's icon JOURNALICON, a sheet with a bar chart, 32 × 32 pixels in the 16 colours of
// the VGA palette, and writes them as indexed PNGs:
//   resources/MAINICON.png         32 × 32, the one the program carries
//   resources/MAINICON_128.png     the same pixels four times over, for the desktop
//   resources/JOURNALICON.png      the journal's, likewise
//   resources/JOURNALICON_128.png
// With --header FILE it writes MAINICON's pixels as a C++ header instead, which the program
// is built with: a window icon from a PNG has Qt look through every image format plugin. With
// --ico DIR it writes MAINICON.ico and JOURNALICON.ico, the Windows build's icons.
//
// Needs nothing but a C++20 compiler. From the repository root:
//   g++ -std=c++20 -O2 -Wall -Wextra -o build/make_icon tools/make_icon.cpp
//   build/make_icon resources
//   build/make_icon --header MainIconPixels.h
// The output depends on nothing but the picture below, so regenerating gives the same bytes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSide = 32;

// The VGA text-mode palette in its usual order. Dark magenta never appears in the picture;
// its slot is the transparent one, as in sprite sheets of the time.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
constexpr int kTransparent = 5;

// The legend and the drawings, laid out by hand.
// clang-format off
// One letter a palette slot: the picture's legend.
int slotOf(char c) {
    switch (c) {
    case 'k': return 0;  // black: outlines
    case 'B': return 1;  // blue: the heading
    case 'g': return 2;  // green: the check mark
    case '.': return kTransparent;
    case 'l': return 7;  // light grey: folded corner, lines of text
    case 'd': return 8;  // dark grey: shadow, answer boxes
    case 'b': return 9;  // light blue: the chosen answer
    case 'G': return 10; // light green: the check mark's lit side
    case 'r': return 12; // light red: the hardest question's bar
    case 'w': return 15; // white: the paper
    default: return -1;
    }
}

constexpr std::array<std::string_view, kSide> kPicture = {
    "................................",
    "....kkkkkkkkkkkkkkk.............",
    "....kwwwwwwwwwwwwwkk............",
    "....kwwBBBBBBBBBwwklk...........",
    "....kwwBBBBBBBBBwwkllk..........",
    "....kwwwwwwwwwwwwwklllk.........",
    "....kwwwwwwwwwwwwwkkkkkk........",
    "....kwwwwwwwwwwwwwwwwwwkd.......",
    "....kwddddwwwwwwwwwwwwwkd..kkk..",
    "....kwdwwdwlllllllllllwkd.kkGkk.",
    "....kwdwwdwwwwwwwwwwwwwkdkkGGGk.",
    "....kwddddwlllllllwwwwwkdkGgggk.",
    "....kwwwwwwwwwwwwwwwwwwkkkgggkk.",
    "....kwwwwwwwwwwwwwwwwwwkkGgggk..",
    "....kwddddwwwwwwwwwwwwkkGgggkk..",
    "....kwdbbdwlllllllllwwkGgggkk...",
    "....kwdbbdwwwwwwwwwwwkkggggk....",
    "....kwddddwllllllllwkkGgggkk....",
    "....kwwwwwwwwwwwwwwwkGgggkk.....",
    "....kwwwwwwkkkkkwwwkkggggk......",
    "....kwddddwkGGGkkwkkGgggkk......",
    "....kwdwwdwkgggGkkkGgggkk.......",
    "....kwdwwdwkkggggGkggggkd.......",
    "....kwddddwwkkggggGgggkkd.......",
    "....kwwwwwwwwkkggggggkkkd.......",
    "....kwwwwwwwwwkkggggkkwkd.......",
    "....kwwwwwwwwwwkkgggkwwkd.......",
    "....kwwwwwwwwwwwkkkkkwwkd.......",
    "....kwwwwwwwwwwwwwwwwwwkd.......",
    "....kkkkkkkkkkkkkkkkkkkkd.......",
    ".....dddddddddddddddddddd.......",
    "................................",
};

// The journal: a sheet with a title, bars of right answers (the hardest in red) crossed by the
// class average in green, and lines of text below.
constexpr std::array<std::string_view, kSide> kJournalPicture = {
    "................................",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwBBBBBBBBBBBBBwwwwwwwwwwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwlllllllllllwwwwwwwwwwwwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwwkwwwwwwwwwwwwwwwbbwwwwkd..",
    "...kwwkwwwwwwwwwwwwwwwbbwwwwkd..",
    "...kwwkwbbwwwwwwwwwwwwbbwwwwkd..",
    "...kwwkwbbwwwwwbbwwwwwbbwwwwkd..",
    "...kwwkgbbgggggbbgggggbbgggwkd..",
    "...kwwkwbbwwwwwbbwwwwwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwwwwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwwwwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwwwwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwwwwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwrrwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwrrwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwrrwbbwbbwkd..",
    "...kwwkwbbwbbwwbbwwrrwbbwbbwkd..",
    "...kwwkkkkkkkkkkkkkkkkkkkkkwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwllllllllwwwwwwwwwwwwwwwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwllllllllllllwwwwwwwwwwwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kwlllllwwwwwwwwwwwwwwwwwwkd..",
    "...kwwwwwwwwwwwwwwwwwwwwwwwwkd..",
    "...kkkkkkkkkkkkkkkkkkkkkkkkkkd..",
    "....dddddddddddddddddddddddddd..",
    "................................",
};
// clang-format on

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void chunk(std::vector<std::uint8_t>& png, const char type[4],
           const std::vector<std::uint8_t>& data) {
    putBig32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored blocks: the images are small enough that compression is not worth
// carrying a deflate encoder for.
std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    return z;
}

// Indexed PNG, 4 bits a pixel, each picture pixel drawn as a scale × scale square.
std::vector<std::uint8_t> encode(const std::vector<int>& slots, int scale) {
    const int side = kSide * scale;
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    putBig32(header, std::uint32_t(side));
    putBig32(header, std::uint32_t(side));
    header.insert(header.end(), {4, 3, 0, 0, 0}); // depth 4, palette, no interlace
    chunk(png, "IHDR", header);

    std::vector<std::uint8_t> palette;
    for (std::uint32_t rgb : kPalette)
        palette.insert(palette.end(),
                       {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
    chunk(png, "PLTE", palette);
    std::vector<std::uint8_t> alpha(kTransparent + 1, 255);
    alpha[kTransparent] = 0;
    chunk(png, "tRNS", alpha);

    std::vector<std::uint8_t> raw;
    for (int y = 0; y < side; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < side; x += 2)
            raw.push_back(std::uint8_t(slots[size_t(y / scale * kSide + x / scale)] << 4 |
                                       slots[size_t(y / scale * kSide + (x + 1) / scale)]));
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

// The palette slots of a picture, row by row; empty when a row is malformed.
std::vector<int> slotsOf(const char* name, const std::array<std::string_view, kSide>& picture) {
    std::vector<int> slots;
    for (int y = 0; y < kSide; ++y) {
        if (picture[size_t(y)].size() != size_t(kSide)) {
            std::fprintf(stderr, "%s row %d is not %d wide\n", name, y, kSide);
            return {};
        }
        for (char c : picture[size_t(y)]) {
            const int slot = slotOf(c);
            if (slot < 0) {
                std::fprintf(stderr, "%s row %d: no colour for '%c'\n", name, y, c);
                return {};
            }
            slots.push_back(slot);
        }
    }
    return slots;
}

// NAME.png at 32 × 32 and NAME_128.png.
bool writeIcon(const std::string& dir, const char* name,
               const std::array<std::string_view, kSide>& picture) {
    const std::vector<int> slots = slotsOf(name, picture);
    return !slots.empty() && write(dir + "/" + name + ".png", encode(slots, 1)) &&
           write(dir + "/" + name + "_128.png", encode(slots, 4));
}

// NAME.ico for Windows: the 32 × 32 and 128 × 128 PNGs as the entries of one icon file
// (Windows takes PNG entries since Vista).
bool writeWindowsIcon(const std::string& dir, const char* name,
                      const std::array<std::string_view, kSide>& picture) {
    const std::vector<int> slots = slotsOf(name, picture);
    if (slots.empty())
        return false;
    const std::vector<std::uint8_t> images[] = {encode(slots, 1), encode(slots, 4)};
    std::vector<std::uint8_t> ico;
    auto put = [&ico](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            ico.push_back(std::uint8_t(value >> (8 * i)));
    };
    put(0, 2); // reserved
    put(1, 2); // an icon
    put(2, 2);
    std::uint32_t offset = 6 + 2 * 16;
    for (int scale = 1; const std::vector<std::uint8_t>& image : images) {
        put(std::uint32_t(kSide * scale), 1);
        put(std::uint32_t(kSide * scale), 1);
        put(16, 1); // colours
        put(0, 1);
        put(1, 2); // planes
        put(4, 2); // bits a pixel
        put(std::uint32_t(image.size()), 4);
        put(offset, 4);
        offset += std::uint32_t(image.size());
        scale = 4;
    }
    for (const std::vector<std::uint8_t>& image : images)
        ico.insert(ico.end(), image.begin(), image.end());
    return write(dir + "/" + name + ".ico", ico);
}

// MAINICON as palette slots row by row and the palette in ARGB, for a QImage in Indexed8.
bool writeHeader(const std::string& path) {
    const std::vector<int> slots = slotsOf("MAINICON", kPicture);
    if (slots.empty())
        return false;
    std::string text = "// Made by tools/make_icon.cpp from its drawing of MAINICON; do not edit.\n"
                       "#pragma once\n#include <cstdint>\n\nnamespace mainicon {\n";
    text += "constexpr int kSide = " + std::to_string(kSide) + ";\n";
    text += "constexpr std::uint32_t kPalette[] = {";
    char hex[16];
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        const std::uint32_t alpha = int(i) == kTransparent ? 0 : 0xFF000000u;
        std::snprintf(hex, sizeof hex, "0x%08X", unsigned(alpha | kPalette[i]));
        text += (i == 0 ? "\n    " : i % 8 ? ", " : ",\n    ") + std::string(hex);
    }
    text += "};\nalignas(4) constexpr std::uint8_t kPixels[] = {";
    for (std::size_t i = 0; i < slots.size(); ++i)
        text += (i == 0 ? "\n    " : i % kSide ? "," : ",\n    ") + std::to_string(slots[i]);
    text += "};\n} // namespace mainicon\n";
    return write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string_view(argv[1]) == "--header")
        return writeHeader(argv[2]) ? 0 : 1;
    if (argc == 3 && std::string_view(argv[1]) == "--ico")
        return writeWindowsIcon(argv[2], "MAINICON", kPicture) &&
                       writeWindowsIcon(argv[2], "JOURNALICON", kJournalPicture)
                   ? 0
                   : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR | --header FILE | --ico OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    return writeIcon(dir, "MAINICON", kPicture) && writeIcon(dir, "JOURNALICON", kJournalPicture)
               ? 0
               : 1;
}
