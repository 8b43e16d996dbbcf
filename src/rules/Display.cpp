// The title, time and balance texts of the main window.
#include "rules/Display.h"

#include <algorithm>

#include "platform/AppFolder.h"
#include "platform/Rounding.h"

namespace rules {

Title titleOf(const QString& path) {
  Title t;
  const qsizetype sep = path.lastIndexOf(QChar(platform::kSeparator));
  t.eslabon = sep < 0 ? 0 : static_cast<int>(path.size() - sep);
  t.label = sep < 0 ? path : path.mid(sep + 1);
  if (t.label.size() >= 4) t.label.chop(4);
  t.label = t.label.toUpper();
  return t;
}

QString timeText(double seconds) {
  const long long t = std::max(0LL, platform::roundHalfEven(seconds));
  const long long m = t / 60;
  const long long s = t - m * 60;
  return (m <= 9 ? QStringLiteral("0") : QString()) + QString::number(m) +
         (s >= 10 ? QStringLiteral(":") : QStringLiteral(":0")) + QString::number(s);
}

namespace {
// A colour channel for how far the balance leans, 45 just past the centre
// band up to 255.
int leanChannel(double v) { return static_cast<int>(std::min<long long>(platform::roundHalfEven(v), 255)); }
}  // namespace

std::optional<BalanceLook> balanceLook(int v) {
  if (v > 500) return BalanceLook{QStringLiteral("DERECHO"), 0, 0, leanChannel(v / 100.0 * 5 + 20)};
  if (v < -500) return BalanceLook{QStringLiteral("IZQUIERDO"), leanChannel(20 - v / 100.0 * 5), 0, 0};
  if (v > -500 && v < 500) return BalanceLook{QStringLiteral("CENTRO"), 255, 255, 0};
  return std::nullopt;
}

namespace {
// A share of `whole` in whole percent, halves rounded to even as the time is.
long long percent(long long part, long long whole) {
  return whole <= 0 ? 0 : platform::roundHalfEven(100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

QString minutesAndSeconds(long long t) {
  t = std::max(0LL, t);
  const long long s = t % 60;
  return QString::number(t / 60) + (s >= 10 ? QStringLiteral(":") : QStringLiteral(":0")) + QString::number(s);
}
}  // namespace

QString volumeText(int value, int maximum) { return QString::number(percent(value, maximum)) + QStringLiteral(" %"); }

QString positionText(int seconds, int length) {
  return minutesAndSeconds(seconds) + QStringLiteral(" de ") + minutesAndSeconds(length);
}

QString balanceText(int value, int maximum) {
  const long long far = percent(value < 0 ? -static_cast<long long>(value) : value, maximum);
  if (far == 0) return QStringLiteral("centro");
  return (value < 0 ? QStringLiteral("izquierda ") : QStringLiteral("derecha ")) + QString::number(far) +
         QStringLiteral(" %");
}

}  // namespace rules
