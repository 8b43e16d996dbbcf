#pragma once
#include <QString>

// The few globals that several windows share.
struct Module1 {
  // The path whose title Label1 shows; every writer calls TenerNombre after.
  static inline QString ArchivoActual;
  // Played history: each played path followed by "|" (rules/Played.h
  // reads and writes it).
  static inline QString Reproducidos;
  // Pointer position, in client pixels, at the press that began a window drag.
  static inline float InicioX = 0;
  static inline float InicioY = 0;

  // Program start: everything empty; part of windows::resetRunState.
  static void reset() {
    ArchivoActual.clear();
    Reproducidos.clear();
    InicioX = InicioY = 0;
  }
};
