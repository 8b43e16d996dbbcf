// The designs' fonts: their families mapped to Liberation Sans, sized at 96 dpi.
#include "platform/Fonts.h"

#include <cmath>

namespace platform {

void installFontSubstitutions() {
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

QFont designFont(const QString& family, double points, bool bold) {
  QFont f(family);
  f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  f.setBold(bold);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

}  // namespace platform
