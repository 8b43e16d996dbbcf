// The playlist store: List1 to and from a playlist file.
#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "shell/Form1.h"

namespace {
QString defaultList() { return platform::appPath(QStringLiteral("/DefaultList/Dlist.ply")); }
}  // namespace

void Form1::GuardarLista() {
  if (Salida) ListName = defaultList();
  QString why;
  // The file is replaced as a whole or not at all, and a missing DefaultList
  // folder is created rather than losing the list.
  if (!platform::writeFileAtomic(ListName, List1->crlfText(), &why)) {
    platform::errorBox(this, QStringLiteral("No se pudo guardar la lista de reproducción en\r\"%1\".\r%2")
                                 .arg(ListName, why));
  }
}

void Form1::CargarLista() {
  if (Entrada) ListName = defaultList();
  const bool silent = Entrada;
  Entrada = false;
  QByteArray bytes;
  if (!platform::readFileBytes(ListName, bytes)) {
    if (!silent) platform::errorBox(this, QStringLiteral("El archivo no fue hallado!"));
    return;
  }
  bool full = false;
  List1->AddLines(bytes, &full);
  if (full && !silent) {
    platform::errorBox(this, QStringLiteral("La lista de reproducción está llena: caben %1 elementos como máximo.\r"
                                            "No se agregaron los demás elementos del archivo.")
                                 .arg(platform::ListBox::kMaxEntries));
  }
}
