#pragma once
// Decoding the question pictures with libjpeg's decompression API.
#include <QImage>
#include <QSize>

namespace jpeg {

// The smallest libjpeg scale (n/8) at which a picture of the given size covers the target.
int ScaleEighths(QSize picture, QSize target);

// Decodes at the smallest scale that still covers the target size (in device pixels), as
// QImage::Format_RGB32. A damaged or truncated picture gives a null image; nothing is thrown.
QImage Decode(const uchar* data, qsizetype size, QSize target);

// The picture stretched to `box` (device pixels) by area averaging from the smallest scale
// that covers it, as QImage::Format_RGB32, but only its first `rows` rows (all of them when
// `rows` is negative): the decoder stops below them, and rows go from the decoder straight
// into the result without a whole decoded picture in between. Null when damaged.
QImage DecodeToBox(const uchar* data, qsizetype size, QSize box, int rows = -1);

// The picture's size, its colour components and whether it is progressive (coded in several
// scans) rather than baseline, from its header alone. Not valid when the header is damaged.
struct Header {
    QSize size;
    int components = 0;
    bool progressive = false;
    bool valid = false;
};
Header ReadHeader(const uchar* data, qsizetype size);

} // namespace jpeg
