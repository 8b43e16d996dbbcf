// What the main window shows: the title label's text, the time box's mm:ss and
// the balance label's caption and colour.
#pragma once
#include <QString>

#include <optional>

namespace rules {

// The title label's text for a path, as TenerNombre shows it: the file name
// (what follows the last separator; a text without one is a name as a whole)
// less its last four characters, the extension with its dot, in capitals.
// A name shorter than four characters is shown whole.
struct Title {
  QString label;
  int eslabon = 0;  // the last separator's place counted from the end (1 = last character); 0 without one
};
Title titleOf(const QString& path);

// The time box's text for a play position in seconds: whole seconds rounded
// half to even, as mm:ss, minutes with at least two digits.
QString timeText(double seconds);

// The balance label's look for a balance slider value: its caption and text
// colour. None for exactly 500 and -500, where the label stays as it was.
struct BalanceLook {
  QString caption;
  int red = 0, green = 0, blue = 0;
};
std::optional<BalanceLook> balanceLook(int value);

// What a screen reader says of the sliders' values, in words a person uses:
// the volume as the share of the slider ("100 %"), the position as the time
// heard and the length ("1:23 de 3:45"), the balance as its side and how far
// it leans towards it ("centro", "izquierda 20 %", "derecha 20 %").
QString volumeText(int value, int maximum);
QString positionText(int seconds, int length);
QString balanceText(int value, int maximum);

}  // namespace rules
