// Window shapes built row by row from pixel spans, at one or more device pixels
// per pixel.
#include "platform/Regions.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Pixel row spans, merged into one rectangle wherever consecutive rows share
// a span, then united into a region (the regions stay a few hundred
// rectangles at most).
class SpanBuilder {
 public:
  void addRow(int y, int left, int right) {
    if (right <= left) {
      flush();
      return;
    }
    if (open_ && y == y0_ + height_ && left == left_ && right == right_) {
      ++height_;
      return;
    }
    flush();
    open_ = true;
    y0_ = y;
    height_ = 1;
    left_ = left;
    right_ = right;
  }

  QRegion finish() {
    flush();
    return region_;
  }

 private:
  void flush() {
    if (open_) region_ += QRect(left_, y0_, right_ - left_, height_);
    open_ = false;
  }

  QRegion region_;
  bool open_ = false;
  int y0_ = 0, height_ = 0, left_ = 0, right_ = 0;
};

// An ellipse inscribed in a box `w` x `h` is tested at pixel centres in
// doubled coordinates measured from the box's centre, so every test is an
// exact integer comparison and the ellipse stays mirror-symmetric:
// for column k and row j of the box, X = 2k + 1 - w, Y = 2j + 1 - h, and the
// pixel is inside when X^2 h^2 + Y^2 w^2 <= w^2 h^2.
struct Ellipse {
  std::int64_t w, h;

  bool inside(std::int64_t X, std::int64_t Y) const { return X * X * h * h + Y * Y * w * w <= w * w * h * h; }

  // The first column k (0 <= k <= w/2 rounded up) of row Y whose pixel centre
  // lies inside the ellipse, or from which on the pixel centres are right of
  // the box's centre line (X >= 0) when `toCentre`; w when neither holds.
  int firstColumn(std::int64_t Y, bool toCentre) const {
    const double rest = double(w) * double(w) * (double(h) * double(h) - double(Y) * double(Y));
    const double half = rest > 0 ? std::sqrt(rest) / double(h) : 0.0;  // |X| limit
    auto ok = [&](std::int64_t k) {
      const std::int64_t X = 2 * k + 1 - w;
      return (toCentre && X >= 0) || inside(X, Y);
    };
    std::int64_t k = std::int64_t(std::ceil((double(w) - 1.0 - half) / 2.0));
    if (k < 0) k = 0;
    if (k > w) k = w;
    while (k > 0 && ok(k - 1)) --k;
    while (k < w && !ok(k)) ++k;
    // Past the centre nothing further is inside unless something before was.
    if (!toCentre && 2 * k + 1 - w > 0) return int(w);
    return int(k);
  }
};

// A length of `scale`-times-finer pixels.
int scaled(int v, qreal scale) { return int(std::lround(v * scale)); }

}  // namespace

QRegion rectRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return {};
  return QRegion(left, top, right - left, bottom - top);
}

QRegion ellipticRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return {};
  const Ellipse e{right - left, bottom - top};
  SpanBuilder spans;
  for (int y = top; y < bottom; ++y) {
    const int k = e.firstColumn(2 * std::int64_t(y - top) + 1 - e.h, false);
    // The span is mirrored about the box's centre: columns k to w - 1 - k.
    spans.addRow(y, left + k, right - k);
  }
  return spans.finish();
}

QRegion roundRectRegion(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  if (right <= left || bottom <= top) return {};
  const int width = right - left, height = bottom - top;
  const int cw = std::clamp(cornerWidth, 0, width);
  const int ch = std::clamp(cornerHeight, 0, height);
  if (cw < 2 || ch < 2) return rectRegion(left, top, right, bottom);
  // Each corner is the quarter of a cw x ch ellipse standing in that corner of
  // the box; rows between the corner bands run the box's full width. A band
  // row is the upper half (top corners) or lower half (bottom corners) of its
  // ellipse; the straight edge between two corners starts at the ellipse's
  // centre line even in a row where the quarter itself holds no pixel centre.
  const Ellipse e{cw, ch};
  SpanBuilder spans;
  for (int y = top; y < bottom; ++y) {
    const std::int64_t yTop = 2 * std::int64_t(y - top) + 1 - ch;               // row in the top ellipse
    const std::int64_t yBottom = 2 * std::int64_t(y - (bottom - ch)) + 1 - ch;  // row in the bottom one
    int k = 0;
    if (yTop < 0)
      k = e.firstColumn(yTop, true);
    else if (yBottom > 0)
      k = e.firstColumn(yBottom, true);
    spans.addRow(y, left + k, right - k);
  }
  return spans.finish();
}

Shape::Shape(const QRegion& pixels)
    : make_([pixels](qreal scale) {
        if (scale == 1) return pixels;
        QRegion out;
        for (const QRect& r : pixels)
          out += QRect(QPoint(scaled(r.left(), scale), scaled(r.top(), scale)),
                       QPoint(scaled(r.left() + r.width(), scale) - 1, scaled(r.top() + r.height(), scale) - 1));
        return out;
      }) {}

Shape Shape::rect(int left, int top, int right, int bottom) {
  return Shape(
      [=](qreal s) { return rectRegion(scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s)); });
}

Shape Shape::ellipse(int left, int top, int right, int bottom) {
  return Shape(
      [=](qreal s) { return ellipticRegion(scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s)); });
}

Shape Shape::roundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
  return Shape([=](qreal s) {
    return roundRectRegion(scaled(left, s), scaled(top, s), scaled(right, s), scaled(bottom, s), scaled(cornerWidth, s),
                           scaled(cornerHeight, s));
  });
}

Shape Shape::operator|(const Shape& other) const {
  return Shape([a = *this, b = other](qreal s) { return a.at(s) | b.at(s); });
}

Shape Shape::operator-(const Shape& other) const {
  return Shape([a = *this, b = other](qreal s) { return a.at(s) - b.at(s); });
}

Shape Shape::translated(int dx, int dy) const {
  return Shape([a = *this, dx, dy](qreal s) { return a.at(s).translated(scaled(dx, s), scaled(dy, s)); });
}

}  // namespace platform
