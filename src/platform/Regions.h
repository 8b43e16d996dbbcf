#pragma once
#include <QRegion>

namespace platform {

// Window shapes with the designs' pixel semantics: a rectangle covers
// left <= x < right and top <= y < bottom; an ellipse is the one inscribed in
// its box, taken at pixel centres; a rounded rectangle's corners are quarter
// ellipses of corner width x corner height, each limited to the box's own
// width and height. Built from one-pixel-high row spans, so a region is
// exactly the pixels these rules give (Qt's own ellipse regions differ).
QRegion rectRegion(int left, int top, int right, int bottom);
QRegion ellipticRegion(int left, int top, int right, int bottom);
QRegion roundRectRegion(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);

}  // namespace platform
