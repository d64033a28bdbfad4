#pragma once
// Area averaging of decoded rows, the stretching of a picture to its box: the weights along
// one axis, and one row shrunk across (with SSE2 where the processor has it).
#include <cstdint>
#include <vector>

using uchar = unsigned char;

namespace jpeg {

// Area averaging along one axis, shrinking `source` pixels to `dest`: destination pixel d
// covers the source span [d * source / dest, (d + 1) * source / dest) and takes each source
// pixel in it by its share of the span, in 256ths that add up to exactly 256. Every
// destination pixel gets the same number of taps (zero weights pad the short ones), which
// keeps the inner loops free of branches.
struct Taps {
    int count = 1;                // taps of every destination pixel
    std::vector<int> first;       // first source pixel of each destination pixel
    std::vector<uint16_t> weight; // count weights per destination pixel
};

Taps areaTaps(int source, int dest);

// For shrinkAcross: the weights of destination pixels x and x + 1 (x even), tap by tap, each
// repeated for the four channels: eight lanes ready to multiply.
std::vector<uint16_t> pairLanes(const Taps& taps, int width);

// One row shrunk across: each destination pixel from its few source pixels, the four
// channels side by side.
void shrinkAcross(const uchar* source, const Taps& taps, const std::vector<uint16_t>& lanes,
                  int width, uchar* line);

} // namespace jpeg
