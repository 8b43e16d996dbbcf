// Volume and balance.
#include <QLabel>

#include "platform/Rounding.h"
#include "shell/Form1.h"

#include <algorithm>

namespace {

// A colour channel for how far the balance leans, 45 just past the centre
// band up to 255.
int leanChannel(double v) { return static_cast<int>(std::min<long long>(platform::roundHalfEven(v), 255)); }

}  // namespace

void Form1::Slider2_Scroll() { MediaPlayer1().setVolume(Slider2->value() - 2500); }

void Form1::Slider3_Scroll() {
  const int v = Slider3->value();
  MediaPlayer1().setBalance(v);

  int r = 0, g = 0, b = 0;
  QString caption;
  if (v > 500) {
    b = leanChannel(v / 100.0 * 5 + 20);
    caption = QStringLiteral("DERECHO");
  } else if (v < -500) {
    r = leanChannel(20 - v / 100.0 * 5);
    caption = QStringLiteral("IZQUIERDO");
  } else if (v > -500 && v < 500) {
    r = g = 255;
    caption = QStringLiteral("CENTRO");
  } else {
    return;  // exactly 500 or -500: the label stays as it was
  }

  // Colour first, then the caption; the label fits its caption. A drag sends
  // many values: restyle only when something changes.
  const QString style = QStringLiteral("color: rgb(%1,%2,%3); background: transparent;").arg(r).arg(g).arg(b);
  if (Label3->styleSheet() != style) Label3->setStyleSheet(style);
  if (Label3->text() != caption) {
    Label3->setText(caption);
    Label3->adjustSize();
    Slider3->setAccessibleDescription(caption);  // screen readers read the side with the slider
  }
}
