#include "Jpeg.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <sys/mman.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpeg {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return: jump back to
// the caller's setjmp. Only plain C data lives between setjmp and the jump.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {} // warnings of a slightly damaged file stay quiet

// The decoder writes QImage::Format_RGB32 pixels itself (0xffRRGGBB in native order, the
// alpha byte set), so nothing is converted afterwards.
constexpr J_COLOR_SPACE kRgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Output at eighths/8 of the picture's size, in RGB32.
void setOutputScale(jpeg_decompress_struct& info, int eighths) {
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    info.out_color_space = kRgb32;
    info.dct_method = JDCT_ISLOW;
}

QSize pictureSize(const jpeg_decompress_struct& info) {
    return QSize(int(info.image_width), int(info.image_height));
}

// Runs `use` on a decoder that has read the picture's header, then destroys the decoder.
// False when libjpeg gives up on the picture. The setjmp stands here, in the frame that
// outlives every libjpeg call; `use` keeps anything with a destructor outside, in its
// caller, since a jump runs no destructors.
template <class F> bool withDecoder(const uchar* data, qsizetype size, F&& use) {
    if (!data || size <= 0)
        return false;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const bool ok = use(info);
    jpeg_destroy_decompress(&info);
    return ok;
}

// The whole picture at the scale already set, straight into `out`, as many rows a call as
// the decoder likes to give.
bool decodeWhole(jpeg_decompress_struct& info, QImage& out) {
    jpeg_start_decompress(&info);
    out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out.isNull())
        return false;
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const int n = std::min<int>(16, int(info.output_height - info.output_scanline));
        for (int i = 0; i < n; ++i)
            rows[i] = out.scanLine(int(info.output_scanline) + i);
        jpeg_read_scanlines(&info, rows, JDIMENSION(n));
    }
    jpeg_finish_decompress(&info);
    return true;
}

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

} // namespace

int ScaleEighths(QSize picture, QSize target) {
    for (int n = 1; n < 8; ++n) {
        // libjpeg rounds the scaled size up.
        const int w = (picture.width() * n + 7) / 8;
        const int h = (picture.height() * n + 7) / 8;
        if (w >= target.width() && h >= target.height())
            return n;
    }
    return 8;
}

Header ReadHeader(const uchar* data, qsizetype size) {
    Header header;
    header.valid = withDecoder(data, size, [&header](jpeg_decompress_struct& info) {
        header.size = pictureSize(info);
        header.components = info.num_components;
        header.progressive = jpeg_has_multiple_scans(&info);
        return true;
    });
    return header.valid ? header : Header{};
}

QImage Decode(const uchar* data, qsizetype size, QSize target) {
    QImage out;
    const bool ok = withDecoder(data, size, [&out, target](jpeg_decompress_struct& info) {
        setOutputScale(info, ScaleEighths(pictureSize(info), target));
        return decodeWhole(info, out);
    });
    return ok ? out : QImage();
}

namespace {

// Stretched pictures are large, and they come and go page by page. Their pixels are mapped
// straight from the system, not taken through malloc, which after a few such blocks would
// keep them in its heap once freed (private memory then drifted by tens of megabytes from
// run to run). A picture that lets its pixels go hands the mapping on to the next picture
// that fits in it, whose rows are then already in memory: on some machines touching a fresh
// page costs more than decoding a row into it. Capacities round up to a power of two so
// boxes of nearly the same size share mappings.
class PixelStore {
public:
    struct Block {
        uchar* data;
        size_t capacity;
    };

    static PixelStore& instance() {
        // Never destroyed: an image may let its pixels go during static destruction.
        static auto* store = new PixelStore;
        return *store;
    }

    // A block of at least `bytes`, sized for `whole` should it be handed on later.
    Block take(size_t bytes, size_t whole) {
        // One thread paints pictures, so the store needs no lock.
        auto best = spare_.end();
        for (auto it = spare_.begin(); it != spare_.end(); ++it)
            if (it->capacity >= bytes && (best == spare_.end() || it->capacity < best->capacity))
                best = it;
        if (best != spare_.end()) {
            const Block block = *best;
            spare_.erase(best);
            return block;
        }
        const size_t capacity = std::bit_ceil(std::max(bytes, whole));
        void* data =
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            return {nullptr, 0};
        // Touched now, the whole box's pages cost their first-touch price while the test
        // window opens, not on a later page turn that hands the block a taller picture.
        std::memset(data, 0, std::max(bytes, whole));
        return {static_cast<uchar*>(data), capacity};
    }

    void give(Block block) {
        spare_.push_back(block);
        // As many as one page of the test shows at most; the oldest go back to the system.
        while (spare_.size() > kKept) {
            munmap(spare_.front().data, spare_.front().capacity);
            spare_.erase(spare_.begin());
        }
    }

private:
    static constexpr size_t kKept = 3;
    std::vector<Block> spare_;
};

void giveBack(void* info) {
    auto* block = static_cast<PixelStore::Block*>(info);
    PixelStore::instance().give(*block);
    delete block;
}

// An RGB32 image of the box's width and `rows` of its rows in a mapping from the store, one
// that could hold the whole box.
QImage mappedImage(QSize box, int rows) {
    const qsizetype bytesPerLine = qsizetype(box.width()) * 4;
    const PixelStore::Block block = PixelStore::instance().take(
        size_t(bytesPerLine) * size_t(rows), size_t(bytesPerLine) * size_t(box.height()));
    if (!block.data)
        return {};
    auto* info = new PixelStore::Block(block);
    QImage image(block.data, box.width(), rows, bytesPerLine, QImage::Format_RGB32, giveBack, info);
    // An image Qt refuses (no rows) never calls giveBack: the block goes back here.
    if (image.isNull())
        giveBack(info);
    return image;
}

// What DecodeToBox needs beside the decoder: everything with a destructor, so that it lives
// outside the setjmp scope.
struct Stretch {
    QImage out;
    Taps across, down;
    std::vector<uint16_t> lanes; // across weights laid out for shrinkAcross
    std::vector<uchar> ring;     // the last decoded source rows
    std::vector<uint16_t> sum;   // source rows added up for one destination row
    std::vector<uchar> column;   // ... and brought back to bytes
    std::vector<JSAMPROW> rowPointers;
};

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

// Adds up the source rows of each destination row as they leave the decoder (the same
// weights for a whole row), then shrinks that one row across; stops once `rows` destination
// rows are done. Bytes are taken as four channels whatever their order.
bool stretchRows(jpeg_decompress_struct& info, QSize box, int rows, Stretch& s) {
    const int sw = int(info.output_width), sh = int(info.output_height);
    s.out = mappedImage(box, rows);
    if (s.out.isNull())
        return false;
    s.across = areaTaps(sw, box.width());
    s.down = areaTaps(sh, box.height());
    s.lanes = pairLanes(s.across, box.width());
    jpeg_start_decompress(&info);

    const size_t rowBytes = 4 * size_t(sw);
    const int batch = std::max(1, info.rec_outbuf_height);
    const int ring = s.down.count + batch;
    s.ring.resize(size_t(ring) * rowBytes);
    s.sum.resize(rowBytes);
    s.column.resize(rowBytes);
    s.rowPointers.resize(size_t(batch));
    auto slot = [&](int row) { return s.ring.data() + size_t(row % ring) * rowBytes; };

    int next = 0; // source rows decoded so far
    for (int y = 0; y < rows; ++y) {
        const int first = s.down.first[size_t(y)];
        while (next < first + s.down.count) {
            for (int i = 0; i < batch; ++i)
                s.rowPointers[size_t(i)] = slot(next + i);
            const int got =
                int(jpeg_read_scanlines(&info, s.rowPointers.data(), JDIMENSION(batch)));
            if (got == 0)
                return false;
            next += got;
        }
        // Down: every byte of the row by the same weights; 255 * 256 still fits 16 bits.
        const uint16_t* v = s.down.weight.data() + size_t(y) * size_t(s.down.count);
        uint16_t* sum = s.sum.data();
        const uchar* row = slot(first);
        for (size_t i = 0; i < rowBytes; ++i)
            sum[i] = uint16_t(v[0] * row[i]);
        for (int k = 1; k < s.down.count; ++k) {
            row = slot(first + k);
            const uint16_t weight = v[k];
            for (size_t i = 0; i < rowBytes; ++i)
                sum[i] = uint16_t(sum[i] + weight * row[i]);
        }
        uchar* column = s.column.data();
        for (size_t i = 0; i < rowBytes; ++i)
            column[i] = uchar((sum[i] + 128) >> 8);
        shrinkAcross(column, s.across, s.lanes, box.width(), s.out.scanLine(y));
    }
    // Rows below the last one asked for are never decoded.
    return true;
}

// A box larger than the picture itself (only on very dense screens): the whole picture,
// enlarged the usual way.
QImage enlarged(const QImage& whole, QSize box, int rows) {
    return whole.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(0, 0, box.width(), rows)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage DecodeToBox(const uchar* data, qsizetype size, QSize box, int rows) {
    if (box.isEmpty())
        return {};
    rows = rows < 0 ? box.height() : std::min(rows, box.height());
    Stretch stretch;
    QImage whole;
    const bool ok = withDecoder(data, size, [&](jpeg_decompress_struct& info) {
        setOutputScale(info, ScaleEighths(pictureSize(info), box));
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) < box.width() || int(info.output_height) < box.height())
            return decodeWhole(info, whole);
        return stretchRows(info, box, rows, stretch);
    });
    if (!ok)
        return {};
    return whole.isNull() ? stretch.out : enlarged(whole, box, rows);
}

} // namespace jpeg
