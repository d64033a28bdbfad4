#pragma once
// Where stretched pictures keep their pixels: blocks mapped from the system and handed on
// from a picture that lets them go to the next one.
#include <QImage>
#include <QSize>

namespace jpeg {

// An RGB32 image of the box's width and `rows` of its rows in a mapping from the store, one
// that could hold the whole box.
QImage mappedImage(QSize box, int rows);

} // namespace jpeg
