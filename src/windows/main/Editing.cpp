// Form1's playlist editing: the clear (Image7) and remove (Image8) buttons,
// keys and presses on the list (List1).
#include <QLabel>
#include <QLineEdit>

#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "windows/main/MainWindow.h"

namespace {

const QString kEmptyList = QStringLiteral("No hay ningún elemento en la lista de reproducción");

}  // namespace

void Form1::Image7_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  Image7->setPicture(platform::pixPath(QStringLiteral("clear_off.jpg")));
  if (List1->ListCount() == 0) {
    platform::errorBox(this, kEmptyList);
    return;
  }
  List1->Clear();
  Slider1->setFocus();
  player_->stop({.closeFile = true, .keepPolling = false, .clearTime = true});
  Label1->setText(QString());
  player_->history().clear();
}

void Form1::Image8_MouseUp(int button) {
  if (button != platform::kLeftButton) return;
  // The entry above the removed one becomes the selection; -2 with none.
  const int p = List1->ListIndex() - 1;
  player_->dropSuccessor();  // the entries move: what follows is looked up anew
  Image8->setPicture(platform::pixPath(QStringLiteral("rem_off.jpg")));
  if (List1->ListCount() == 0) {
    platform::errorBox(this, kEmptyList);
    Slider1->setFocus();
  } else if (List1->ListIndex() >= 0) {
    const int selected = List1->ListIndex();
    const QString removed = List1->List(selected);
    if (MediaPlayer1().fileName() == removed) {
      // The engine holds the entry that goes: stop the player.
      player_->stop({.closeFile = true, .keepPolling = false, .clearTime = true});
    }
    List1->RemoveItem(selected);
    // A path that is still in the list (entered twice) stays in the history.
    if (!List1->Contains(removed)) player_->history().forget(removed);
    if (List1->ListCount() == 0) {
      // The list is empty: nothing can go on playing. Timer1 and the time
      // box are left as they were.
      Slider1->setFocus();
      player_->stop({.closeFile = true, .keepPolling = true, .clearTime = false});
    }
    Label1->setText(QString());
  }
  if (List1->ListCount() > 0) {
    List1->setListIndex(p < -1 ? -1 : p);
    if (List1->ListIndex() == -1) List1->setListIndex(0);
    player_->setCurrentFile(List1->Text());
  }
}

void Form1::List1_KeyUp(int keyCode) {
  if (keyCode == platform::kKeyUp || keyCode == platform::kKeyDown) RefrescarNombre();
  if (keyCode == platform::kKeyEnter) List1_DblClick();
}

void Form1::List1_MouseDown(int button) {
  if (button == platform::kLeftButton) RefrescarNombre();
}
