// Module1: the few globals that several windows share. The current file and
// the played history are the Player's (player/Player.h).
#pragma once

struct Module1 {
  // Pointer position, in client pixels, at the press that began a window drag.
  static inline float InicioX = 0;
  static inline float InicioY = 0;

  // Program start: everything empty; part of windows::resetRunState.
  static void reset() { InicioX = InicioY = 0; }
};
