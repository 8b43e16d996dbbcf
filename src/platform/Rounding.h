// Rounding half to even, and twips to pixels and back.
#pragma once
#include <cmath>

namespace platform {

// "Rounded to the nearest whole number": a value exactly halfway goes to the
// even neighbour (2.5 -> 2, 3.5 -> 4), as the original platform rounds.
inline long long roundHalfEven(double v) {
  double r = std::nearbyint(v);  // the default rounding mode is to-nearest-even
  if (std::isnan(r)) return 0;
  if (r > 9.0e18) return 9000000000000000000LL;
  if (r < -9.0e18) return -9000000000000000000LL;
  return static_cast<long long>(r);
}

// Window placement comes in twips, 15 to a pixel.
inline constexpr int kTwipsPerPixel = 15;
inline int twipsToPixels(double twips) { return static_cast<int>(roundHalfEven(twips / kTwipsPerPixel)); }
inline int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace platform
