// The designs' fonts: their families mapped to Liberation Sans, sized at 96 dpi.
#pragma once
#include <QFont>
#include <QString>

namespace platform {

// The window designs name "MS Sans Serif" and "Arial"; both map to Liberation
// Sans, which has the same metrics, so the layout holds on this desktop.
void installFontSubstitutions();

// A font of the designs, in the family its design family maps to: `points`
// as the designs give them, at the designs' 96 dots per inch (8.25 pt is 11
// pixels), whatever this screen's density.
QFont designFont(const QString& family, double points, bool bold);

}  // namespace platform
