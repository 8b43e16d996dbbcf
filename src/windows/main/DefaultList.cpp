// The playlist store: List1 to and from a playlist file.
#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "windows/main/MainWindow.h"

namespace {

QString defaultList() { return platform::appPath(QStringLiteral("/DefaultList/Dlist.ply")); }

const QString kNotFound = QStringLiteral("El archivo no fue hallado!");
const QString kNotRegular =
    QStringLiteral("\"%1\" no es un archivo normal: no se puede leer como lista de reproducción.");
const QString kListFull = QStringLiteral(
    "La lista de reproducción está llena: caben %1 elementos como máximo.\r"
    "No se agregaron los demás elementos del archivo.");
const QString kStartUnreadable = QStringLiteral(
    "No se pudo leer la lista de reproducción guardada:\r\"%1\"\r(%2)\r"
    "La lista empieza vacía. Al salir, ese archivo no se perderá: se conservará junto a la lista nueva.");
const QString kStartCut = QStringLiteral(
    "La lista de reproducción guardada tiene más de %2 elementos:\r\"%1\"\r"
    "Solo se cargaron los primeros %2. Al salir, el archivo completo no se perderá: se conservará junto "
    "a la lista nueva.");
const QString kKept = QStringLiteral(
    "La lista de reproducción guardada no se había cargado entera al empezar. El archivo anterior se "
    "conservó como:\r\"%1\"");
const QString kNotKept = QStringLiteral(
    "No se pudo conservar la lista de reproducción guardada\r\"%1\"\r(%2),\r"
    "así que se dejó como estaba y la lista actual no se guardó.");

}  // namespace

void Form1::GuardarLista() {
  if (Salida) ListName = defaultList();
  // Entries the start-up read never got stay on disk: the file is kept under
  // a name beside it before the list in use takes its place.
  QString kept;
  if (Salida && keepDefaultList_) {
    QString why;
    kept = platform::keepBeside(ListName, &why);
    if (kept.isEmpty() && !why.isEmpty()) {
      platform::errorBox(this, kNotKept.arg(ListName, why));
      return;
    }
  }
  QString why;
  // The file is replaced as a whole or not at all, and a missing DefaultList
  // folder is created rather than losing the list.
  if (!platform::writeFileAtomic(ListName, List1->crlfText(), &why)) {
    platform::errorBox(this, QStringLiteral("No se pudo guardar la lista de reproducción en\r\"%1\".\r%2")
                                 .arg(ListName, why));
  }
  if (!kept.isEmpty())
    platform::messageBox(this, kKept.arg(kept), QStringLiteral("Atención"), platform::MsgIcon::Information,
                         platform::MsgButtons::Ok);
}

void Form1::CargarLista() {
  if (Entrada) ListName = defaultList();
  const bool startUp = Entrada;
  Entrada = false;
  // What a write killed half-way at an earlier exit left beside the list.
  if (startUp) platform::removeStaleTemporaries(ListName);
  QByteArray bytes;
  QString why;
  const platform::ReadStatus status = platform::readFileBytes(ListName, bytes, &why);
  if (status != platform::ReadStatus::Ok) {
    // At start-up a missing file (or something that is no file, such as a
    // FIFO) is silent, the first run has none; one that is there but can't
    // be read is said once the window shows, and kept at the exit.
    if (startUp) {
      if (status == platform::ReadStatus::Failed) {
        keepDefaultList_ = true;
        startupNotice_ = kStartUnreadable.arg(ListName, why);
      }
    } else {
      platform::errorBox(this, status == platform::ReadStatus::NotRegular ? kNotRegular.arg(ListName) : kNotFound);
    }
    return;
  }
  bool full = false;
  List1->AddLines(bytes, &full);
  if (!full) return;
  if (startUp) {
    keepDefaultList_ = true;
    startupNotice_ = kStartCut.arg(ListName, QString::number(controls::ListBox::kMaxEntries));
  } else {
    platform::errorBox(this, kListFull.arg(controls::ListBox::kMaxEntries));
  }
}
