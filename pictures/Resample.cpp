#include "Resample.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpeg {

Taps areaTaps(int source, int dest) {
    Taps taps;
    const auto d64 = int64_t(dest);
    for (int d = 0; d < dest; ++d) {
        const int64_t lo = d * int64_t(source), hi = lo + source;
        taps.count = std::max(taps.count, int((hi - 1) / d64 - lo / d64 + 1));
    }
    taps.count = std::min(taps.count, source);
    taps.first.resize(size_t(dest));
    taps.weight.assign(size_t(dest) * size_t(taps.count), 0);
    // Positions in units of 1/dest of a source pixel; the span of d is `source` long.
    auto share = [source](int64_t covered) { return int((covered * 256 + source / 2) / source); };
    for (int d = 0; d < dest; ++d) {
        const int64_t lo = d * int64_t(source), hi = lo + source;
        const int i0 = int(lo / d64), i1 = int((hi - 1) / d64);
        // Near the far edge the taps start earlier; the extra ones weigh nothing.
        const int start = std::min(i0, source - taps.count);
        taps.first[size_t(d)] = start;
        for (int i = i0; i <= i1; ++i) {
            const int64_t from = std::max(lo, i * d64) - lo;
            const int64_t to = std::min(hi, (i + 1) * d64) - lo;
            taps.weight[size_t(d) * size_t(taps.count) + size_t(i - start)] =
                uint16_t(share(to) - share(from));
        }
    }
    return taps;
}

// For shrinkAcross: the weights of destination pixels x and x + 1 (x even), tap by tap, each
// repeated for the four channels: eight lanes ready to multiply.
std::vector<uint16_t> pairLanes(const Taps& taps, int width) {
    std::vector<uint16_t> lanes;
    lanes.reserve(size_t(width / 2) * size_t(taps.count) * 8);
    for (int x = 0; x + 1 < width; x += 2)
        for (int k = 0; k < taps.count; ++k)
            for (int pixel = 0; pixel < 2; ++pixel)
                lanes.insert(lanes.end(), 4,
                             taps.weight[size_t(x + pixel) * size_t(taps.count) + size_t(k)]);
    return lanes;
}

// One row shrunk across: each destination pixel from its few source pixels, the four
// channels side by side.
void shrinkAcross(const uchar* source, const Taps& taps, const std::vector<uint16_t>& lanes,
                  int width, uchar* line) {
    const int count = taps.count;
    const int* first = taps.first.data();
    const uint16_t* w = taps.weight.data();
    int x = 0;
#if defined(__SSE2__)
    // Two destination pixels at a time, eight 16-bit lanes; 255 * 256 + 128 fits a lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const uint16_t* pairWeights = lanes.data();
    for (; x + 1 < width; x += 2) {
        const uchar* a = source + 4 * size_t(first[x]);
        const uchar* b = source + 4 * size_t(first[x + 1]);
        __m128i sum = half;
        for (int k = 0; k < count; ++k, a += 4, b += 4, pairWeights += 8) {
            int pa, pb;
            std::memcpy(&pa, a, 4);
            std::memcpy(&pb, b, 4);
            const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(pa), _mm_cvtsi32_si128(pb));
            const __m128i pixels = _mm_unpacklo_epi8(both, zero);
            const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairWeights));
            sum = _mm_add_epi16(sum, _mm_mullo_epi16(pixels, weights));
        }
        sum = _mm_srli_epi16(sum, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 4 * size_t(x)),
                         _mm_packus_epi16(sum, sum));
    }
#else
    (void)lanes;
#endif
    for (; x < width; ++x) {
        const uchar* p = source + 4 * size_t(first[x]);
        const uint16_t* wx = w + size_t(x) * size_t(count);
        uint32_t c[4] = {128, 128, 128, 128};
        for (int k = 0; k < count; ++k, p += 4)
            for (int ch = 0; ch < 4; ++ch)
                c[ch] += uint32_t(wx[k]) * p[ch];
        for (int ch = 0; ch < 4; ++ch)
            line[4 * size_t(x) + size_t(ch)] = uchar(c[ch] >> 8);
    }
}

} // namespace jpeg
