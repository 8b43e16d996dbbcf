// The designs' fonts: their families mapped to Liberation Sans, sized at 96 dpi.
#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>
#include <utility>

namespace platform {

namespace {
// Each family the designs name, and the family it is drawn in here.
constexpr std::pair<const char*, const char*> kMapped[] = {{"MS Sans Serif", "Liberation Sans"},
                                                           {"Arial", "Liberation Sans"}};

// The design's family itself where it is installed (Arial, with Microsoft's
// core fonts), else the family it maps to.
QString drawnFamily(const QString& family) {
  // The installed families, once (hasFamily would resolve fontconfig's
  // aliases at every call).
  static const QStringList installed = QFontDatabase::families();
  if (installed.contains(family, Qt::CaseInsensitive)) return family;
  for (const auto& [design, drawn] : kMapped)
    if (family.compare(QLatin1String(design), Qt::CaseInsensitive) == 0) return QString::fromLatin1(drawn);
  return family;
}
}  // namespace

void installFontSubstitutions() {
  for (const auto& [design, drawn] : kMapped)
    QFont::insertSubstitution(QString::fromLatin1(design), QString::fromLatin1(drawn));
}

QFont designFont(const QString& family, double points, bool bold) {
  // Asked for by the family it is drawn in: a family that isn't installed
  // first sends Qt to sort every font for fallbacks.
  QFont f(drawnFamily(family));
  f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  f.setBold(bold);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

}  // namespace platform
