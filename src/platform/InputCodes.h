// The designs' mouse button values and key codes, as the handlers test them.
#pragma once
#include <Qt>

namespace platform {

// The designs' mouse button values, as the handlers receive them; a move
// reports the buttons held as their sum.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

// The designs' key codes of the keys the handlers test.
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyDown = 40;

// The value of a Qt button; 0 for one the designs don't know.
int vbButton(Qt::MouseButton b);
// The buttons held, as a sum of those values.
int vbButtons(Qt::MouseButtons b);
// The key code of a Qt key, or 0 for keys the handlers never test.
int vbKeyCode(int qtKey);

}  // namespace platform
