// Adding files: the open button's menu, one file through the open dialog, and
// the directory import window.
#include <QMenu>

#include "platform/AppFolder.h"
#include "platform/FileDialogs.h"
#include "platform/Messages.h"
#include "platform/TextFile.h"
#include "platform/Windows.h"
#include "rules/EntryNames.h"
#include "windows/ImportWindow.h"
#include "windows/main/MainWindow.h"

void Form1::Image1_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image1->setPicture(platform::pixPath(QStringLiteral("abrir_off.jpg")));
  madd->popup(mapToGlobal(QPoint(75, 88)));
}

// A missing last-folder file leaves the dialog's folder to the dialog, and a
// cancel adds nothing; neither is reported. A name the playlist file can't
// hold is left out with a word.
void Form1::mfile_Click() {
  CD1.InitDir = platform::readFirstLine(platform::appPath(QStringLiteral("/dir.vlo")));
  CD1.FileName.clear();
  CD1.FileName = platform::openFileDialog(this, CD1.InitDir, CD1.Filter);
  if (!AgregarArchivo(CD1.FileName)) CD1.FileName.clear();
}

bool Form1::AgregarArchivo(const QString& file) {
  if (!rules::fitsInPlaylist(file)) {
    platform::errorBox(this, rules::leftOutMessage(1));
    return false;
  }
  if (!file.isEmpty()) List1->AddItem(file);
  if (List1->ListCount() == 1 && !file.isEmpty()) {
    List1->setListIndex(0);
    player_->setCurrentFile(List1->Text());
  }
  return true;
}

void Form1::mdirectory_Click() {
  // During an import the window is hidden on purpose and closes by itself.
  if (form2 && form2->importing()) return;
  if (!form2) form2 = new Form2(this);
  platform::showOnTop(form2);
}
