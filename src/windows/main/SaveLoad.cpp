// Saving the playlist under a name of the user's choosing, and loading one.
#include "platform/AppFolder.h"
#include "platform/FileDialogs.h"
#include "platform/FileNames.h"
#include "platform/Messages.h"
#include "windows/main/MainWindow.h"

using platform::MsgAnswer;

void Form1::Image13_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image13->setPicture(platform::pixPath(QStringLiteral("save_off.jpg")));
  if (List1->ListCount() == 0) {
    platform::errorBox(this, QStringLiteral("No hay elementos en la lista de reproducción"));
    return;
  }
  Seguro();
}

void Form1::Seguro() {
  // Until the user cancels, picks a name that is free, or agrees to replace
  // an existing file; every "No" brings the dialog back with an empty name.
  for (;;) {
    CD2.FileName.clear();
    CD2.FileName = platform::saveFileDialog(this, CD2.InitDir, CD2.Filter);
    ListName = CD2.FileName;
    if (ListName.isEmpty()) return;
    // Hidden files exist like any other; a link that points nowhere is still
    // a name the write would replace.
    if (!platform::nameExists(ListName)) {
      GuardarLista();  // reports a failed write itself
      return;
    }
    const MsgAnswer answer = platform::messageBox(
        this, QStringLiteral("El nombre de archivo ya existe desea reemplazarlo?"),
        QStringLiteral("El archivo ya existe"), platform::MsgIcon::Warning, platform::MsgButtons::YesNo);
    if (answer == MsgAnswer::Yes) {
      GuardarLista();
      return;
    }
  }
}

void Form1::Image14_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image14->setPicture(platform::pixPath(QStringLiteral("load_off.jpg")));
  CD2.FileName.clear();
  CD2.FileName = platform::openFileDialog(this, CD2.InitDir, CD2.Filter);
  ListName = CD2.FileName;
  if (ListName.isEmpty()) return;
  // The file's entries go after those in the list; a file that can't be read
  // is reported by CargarLista, and what it read before failing stays.
  CargarLista();
  SeleccionarPrimera();
}

void Form1::SeleccionarPrimera() {
  // The top of the whole list, not the first entry loaded. Playback is left
  // alone: a playing track goes on.
  const int count = List1->ListCount();
  for (int i = 0; i < count; ++i) {
    if (List1->List(i).isEmpty()) continue;
    List1->setListIndex(i);
    player_->setCurrentFile(List1->List(List1->ListIndex()));
    return;
  }
}
