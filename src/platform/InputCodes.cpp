// Qt's mouse buttons and keys turned into the designs' values.
#include "platform/InputCodes.h"

namespace platform {

int vbButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return kLeftButton;
    case Qt::RightButton: return kRightButton;
    case Qt::MiddleButton: return kMiddleButton;
    // Side buttons, for instance, give 0.
    default: return 0;
  }
}

int vbButtons(Qt::MouseButtons b) {
  // Each button has its own bit, so the sum is unambiguous: left and middle held together give 1 +
  // 4 = 5.
  return (b & Qt::LeftButton ? kLeftButton : 0) | (b & Qt::RightButton ? kRightButton : 0) |
         (b & Qt::MiddleButton ? kMiddleButton : 0);
}

int vbKeyCode(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    // Return and the keypad's Enter are separate keys in Qt; both give 13.
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    default: return 0;
  }
}

}  // namespace platform
