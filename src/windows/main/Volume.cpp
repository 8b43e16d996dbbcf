// Form1's volume (Slider2) and balance (Slider3, its side in Label3).
#include <QLabel>

#include "rules/Display.h"
#include "windows/main/MainWindow.h"

void Form1::Slider2_Scroll() { player_->setVolume(Slider2->value() - 2500); }

void Form1::Slider3_Scroll() {
  const int v = Slider3->value();
  player_->setBalance(v);

  const std::optional<rules::BalanceLook> look = rules::balanceLook(v);
  if (!look) return;  // exactly 500 or -500: the label stays as it was

  // Colour first, then the caption; the label fits its caption. A drag sends
  // many values: restyle only when something changes.
  const QString style =
      QStringLiteral("color: rgb(%1,%2,%3); background: transparent;").arg(look->red).arg(look->green).arg(look->blue);
  if (Label3->styleSheet() != style) Label3->setStyleSheet(style);
  if (Label3->text() != look->caption) {
    Label3->setText(look->caption);
    Label3->adjustSize();
    Slider3->setAccessibleDescription(look->caption);  // screen readers read the side with the slider
  }
}
