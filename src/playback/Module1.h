#pragma once
#include <QString>
#include <QStringList>

// The few globals that several windows share.
struct Module1 {
  // The path whose title Label1 shows; every writer calls TenerNombre after.
  static inline QString ArchivoActual;
  // Played history: each played path followed by "|".
  static inline QString Reproducidos;
  // Working values of the history routines, recomputed at every use.
  static inline QString CadenaReproducidos;
  static inline QStringList ArregloReproducidos;
  // Pointer position, in client pixels, at the press that began a window drag.
  static inline float InicioX = 0;
  static inline float InicioY = 0;

  // Program start: everything empty. Tests call it between cases.
  static void reset() {
    ArchivoActual.clear();
    Reproducidos.clear();
    CadenaReproducidos.clear();
    ArregloReproducidos.clear();
    InicioX = InicioY = 0;
  }
};
