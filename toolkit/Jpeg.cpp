#include "toolkit/Jpeg.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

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
constexpr J_COLOR_SPACE kRgb32 =
    Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

void setUp(jpeg_decompress_struct& info, int eighths) {
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    info.out_color_space = kRgb32;
    info.dct_method = JDCT_ISLOW;
}

bool startDecompress(jpeg_decompress_struct& info, int eighths, QImage& out) {
    setUp(info, eighths);
    jpeg_start_decompress(&info);
    out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (out.isNull())
        return false;
    // Straight into the image, as many rows a call as the decoder likes to give.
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
// pixel in it by its share of the span, in 256ths that add up to exactly 256.
struct Taps {
    std::vector<int> first;  // first source pixel of each destination pixel
    std::vector<int> count;  // how many follow it
    std::vector<int> offset; // where its weights start in `weight`
    std::vector<uint32_t> weight;
};

Taps areaTaps(int source, int dest) {
    Taps taps;
    taps.first.resize(size_t(dest));
    taps.count.resize(size_t(dest));
    taps.offset.resize(size_t(dest));
    // Positions in units of 1/dest of a source pixel; the span of d is `source` long.
    auto share = [source](int64_t covered) { return uint32_t((covered * 256 + source / 2) / source); };
    for (int d = 0; d < dest; ++d) {
        const int64_t lo = int64_t(d) * source, hi = lo + source;
        const int i0 = int(lo / dest), i1 = int((hi - 1) / dest);
        taps.first[size_t(d)] = i0;
        taps.count[size_t(d)] = i1 - i0 + 1;
        taps.offset[size_t(d)] = int(taps.weight.size());
        for (int i = i0; i <= i1; ++i) {
            const int64_t from = std::max(lo, int64_t(i) * dest) - lo;
            const int64_t to = std::min(hi, int64_t(i + 1) * dest) - lo;
            taps.weight.push_back(share(to) - share(from));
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
    if (!data || size <= 0)
        return header;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return Header{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    header.size = QSize(int(info.image_width), int(info.image_height));
    header.components = info.num_components;
    header.progressive = jpeg_has_multiple_scans(&info);
    header.valid = true;
    jpeg_destroy_decompress(&info);
    return header;
}

QImage Decode(const uchar* data, qsizetype size, QSize target) {
    if (!data || size <= 0)
        return {};
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    // The image lives outside the setjmp scope so a jump never skips its destructor.
    QImage out;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const int eighths =
        ScaleEighths(QSize(int(info.image_width), int(info.image_height)), target);
    const bool ok = startDecompress(info, eighths, out);
    jpeg_destroy_decompress(&info);
    return ok ? out : QImage();
}

namespace {

// What DecodeToBox needs beside the decoder: everything with a destructor, so that it lives
// outside the setjmp scope.
struct Stretch {
    QImage out;
    Taps across, down;
    std::vector<uchar> decoded;     // the rows the decoder hands over in one call
    std::vector<uint16_t> averaged; // a ring of source rows already shrunk across
    std::vector<uint32_t> sum;      // one destination row being added up
    std::vector<JSAMPROW> rowPointers;
};

// Shrinks each source row across as it leaves the decoder, then adds up the rows of each
// destination row; stops once `rows` destination rows are done.
bool stretchRows(jpeg_decompress_struct& info, QSize box, int rows, Stretch& s) {
    const int sw = int(info.output_width), sh = int(info.output_height);
    s.out = QImage(box.width(), rows, QImage::Format_RGB32);
    if (s.out.isNull())
        return false;
    s.across = areaTaps(sw, box.width());
    s.down = areaTaps(sh, box.height());
    jpeg_start_decompress(&info);

    const size_t channels = 4 * size_t(box.width());
    const int batch = std::max(1, info.rec_outbuf_height);
    int ring = 1;
    for (int n : s.down.count)
        ring = std::max(ring, n);
    s.decoded.resize(size_t(batch) * size_t(sw) * 4);
    s.averaged.resize(size_t(ring) * channels);
    s.sum.resize(channels);
    s.rowPointers.resize(size_t(batch));
    for (int i = 0; i < batch; ++i)
        s.rowPointers[size_t(i)] = s.decoded.data() + size_t(i) * size_t(sw) * 4;

    const Taps& across = s.across;
    auto shrinkAcross = [&](const uchar* source, uint16_t* target) {
        for (int x = 0; x < box.width(); ++x) {
            const uchar* p = source + 4 * size_t(across.first[size_t(x)]);
            const uint32_t* w = across.weight.data() + across.offset[size_t(x)];
            uint32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
            for (int k = 0; k < across.count[size_t(x)]; ++k, p += 4) {
                c0 += w[k] * p[0];
                c1 += w[k] * p[1];
                c2 += w[k] * p[2];
                c3 += w[k] * p[3];
            }
            uint16_t* t = target + 4 * size_t(x);
            t[0] = uint16_t(c0);
            t[1] = uint16_t(c1);
            t[2] = uint16_t(c2);
            t[3] = uint16_t(c3);
        }
    };
    int next = 0; // source rows shrunk across so far
    for (int y = 0; y < rows; ++y) {
        const int first = s.down.first[size_t(y)], count = s.down.count[size_t(y)];
        while (next < first + count) {
            const int got =
                int(jpeg_read_scanlines(&info, s.rowPointers.data(), JDIMENSION(batch)));
            if (got == 0)
                return false;
            for (int i = 0; i < got; ++i, ++next)
                shrinkAcross(s.rowPointers[size_t(i)],
                             s.averaged.data() + size_t(next % ring) * channels);
        }
        std::fill(s.sum.begin(), s.sum.end(), 0u);
        const uint32_t* w = s.down.weight.data() + s.down.offset[size_t(y)];
        for (int k = 0; k < count; ++k) {
            const uint16_t* a = s.averaged.data() + size_t((first + k) % ring) * channels;
            const uint32_t weight = w[k];
            for (size_t i = 0; i < channels; ++i)
                s.sum[i] += weight * a[i];
        }
        uchar* line = s.out.scanLine(y);
        for (size_t i = 0; i < channels; ++i)
            line[i] = uchar((s.sum[i] + 32768) >> 16);
    }
    // Rows below the last one asked for are never decoded.
    return true;
}

QImage decodeToBox(const uchar* data, qsizetype size, QSize box, int rows);

} // namespace

QImage DecodeToBox(const uchar* data, qsizetype size, QSize box, int rows) {
    if (!data || size <= 0 || box.isEmpty())
        return {};
    return decodeToBox(data, size, box, rows < 0 ? box.height() : std::min(rows, box.height()));
}

namespace {

QImage decodeToBox(const uchar* data, qsizetype size, const QSize box, const int rows) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    Stretch stretch;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    setUp(info, ScaleEighths(QSize(int(info.image_width), int(info.image_height)), box));
    jpeg_calc_output_dimensions(&info);
    if (int(info.output_width) < box.width() || int(info.output_height) < box.height()) {
        // A box larger than the picture itself (only on very dense screens): enlarge the
        // whole picture the usual way.
        jpeg_destroy_decompress(&info);
        const QImage whole = Decode(data, size, box);
        if (whole.isNull())
            return {};
        return whole.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .copy(0, 0, box.width(), rows)
            .convertToFormat(QImage::Format_RGB32);
    }
    const bool ok = stretchRows(info, box, rows, stretch);
    jpeg_destroy_decompress(&info);
    return ok ? stretch.out : QImage();
}

} // namespace

} // namespace jpeg
