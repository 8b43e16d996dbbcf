#include "platform/Regions.h"

namespace platform {

QRegion rectRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return {};
  return QRegion(left, top, right - left, bottom - top);
}

// Placeholder until the exact span builder lands.
QRegion ellipticRegion(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return {};
  return QRegion(left, top, right - left, bottom - top, QRegion::Ellipse);
}

QRegion roundRectRegion(int left, int top, int right, int bottom, int, int) {
  return rectRegion(left, top, right, bottom);
}

}  // namespace platform
