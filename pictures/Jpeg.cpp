#include "Jpeg.h"

#include "PixelStore.h"
#include "Resample.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
