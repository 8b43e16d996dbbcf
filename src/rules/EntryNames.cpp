// Names a playlist file can't hold, and the message that tells of them.
#include "rules/EntryNames.h"

namespace rules {

bool fitsInPlaylist(const QString& path) {
  return !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n'));
}

// The matches are removed in place and the remaining paths keep their order.
int leaveOutUnfit(QStringList& paths) {
  return static_cast<int>(paths.removeIf([](const QString& p) { return !fitsInPlaylist(p); }));
}

QString leftOutMessage(int count) {
  // Only a count of exactly 1 takes the singular wording; 0 would get the plural.
  if (count == 1)
    return QStringLiteral(
        "No se agregó 1 archivo: su nombre contiene un salto de línea, que la lista de "
        "reproducción no puede guardar.");
  return QStringLiteral(
             "No se agregaron %1 archivos: sus nombres contienen saltos de línea, que la lista de "
             "reproducción no puede guardar.")
      .arg(count);
}

QString listFullMessage(int capacity, qint64 leftOut, bool atLeast) {
  // The capacity is filled in here, before a second sentence with its own %1 is joined on.
  const QString full = QStringLiteral("La lista de reproducción está llena: admite hasta %1 archivos. ").arg(capacity);
  // Tested before the count of 1, so 1 with `atLeast` reads "más de 1" and not as an exact count.
  if (atLeast) return full + QStringLiteral("No se agregaron más de %1 archivos.").arg(leftOut);
  if (leftOut == 1) return full + QStringLiteral("No se agregó 1 archivo.");
  return full + QStringLiteral("No se agregaron %1 archivos.").arg(leftOut);
}

}  // namespace rules
