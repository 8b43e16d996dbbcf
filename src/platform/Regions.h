// Window shapes with the designs' pixel rules: rectangles, ellipses, rounded
// rectangles, kept as recipes that can be cut at any screen density.
#pragma once
#include <QRegion>
#include <functional>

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

// A window shape kept as the recipe of its pieces, so that it can be cut for
// a screen of any density: at(scale) is the region in device pixels of a
// screen of `scale` device pixels per pixel, every piece's box scaled and
// rounded to whole device pixels and its curves taken at device pixel
// centres, so an edge steps by one device pixel, not by one pixel. at(1) is
// the region the functions above give. A plain region (pixels) is a shape
// whose every rectangle is scaled so.
class Shape {
 public:
  Shape() = default;
  Shape(const QRegion& pixels);  // NOLINT(google-explicit-constructor): a region is a shape
  static Shape rect(int left, int top, int right, int bottom);
  static Shape ellipse(int left, int top, int right, int bottom);
  static Shape roundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);

  QRegion at(qreal scale) const { return make_ ? make_(scale) : QRegion(); }

  Shape operator|(const Shape& other) const;
  Shape operator-(const Shape& other) const;
  Shape& operator|=(const Shape& other) { return *this = *this | other; }
  Shape& operator-=(const Shape& other) { return *this = *this - other; }
  Shape translated(int dx, int dy) const;

 private:
  explicit Shape(std::function<QRegion(qreal)> make) : make_(std::move(make)) {}
  std::function<QRegion(qreal)> make_;
};

}  // namespace platform
