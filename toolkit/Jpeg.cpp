#include "toolkit/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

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

bool startDecompress(jpeg_decompress_struct& info, int eighths, uchar** rows, QImage& out) {
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (out.isNull())
        return false;
    while (info.output_scanline < info.output_height) {
        rows[0] = out.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, rows, 1);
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
    uchar* rows[1] = {nullptr};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const int eighths =
        ScaleEighths(QSize(int(info.image_width), int(info.image_height)), target);
    const bool ok = startDecompress(info, eighths, rows, out);
    jpeg_destroy_decompress(&info);
    return ok ? out : QImage();
}

} // namespace jpeg
