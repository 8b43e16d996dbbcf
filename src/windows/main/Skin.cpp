// The main window's first pictures.
#include <iterator>

#include "platform/AppFolder.h"
#include "windows/main/MainWindow.h"

namespace {
// Matched by position alone with the buttons in CargarImagenes: entry 4, salir_off.jpg, goes to
// Image5, and entry 9, shuffle_off.jpg, to Image12, as the array there skips from Image9 to
// Image12.
const char* const kFirst[] = {
    "abrir_off.jpg", "play_off.jpg", "pausa_off.jpg", "stop_off.jpg",    "salir_off.jpg", "cont_on.jpg",
    "clear_off.jpg", "rem_off.jpg",  "loop_off.jpg",  "shuffle_off.jpg", "save_off.jpg",  "load_off.jpg",
};
}  // namespace

// Keeps the table's order, which CargarImagenes relies on when it indexes the result.
QStringList Form1::firstPictures() {
  QStringList paths;
  for (const char* file : kFirst) paths << platform::pixPath(QString::fromLatin1(file));
  return paths;
}

void Form1::CargarImagenes() {
  controls::ImageButton* const buttons[] = {Image1, Image2, Image3, Image4,  Image5,  Image6,
                                            Image7, Image8, Image9, Image12, Image13, Image14};
  // Equal counts keep paths[i] in range below; two swapped entries would still compile.
  static_assert(std::size(buttons) == std::size(kFirst));
  const QStringList paths = firstPictures();
  for (size_t i = 0; i < std::size(buttons); ++i) buttons[i]->setPicture(paths[qsizetype(i)]);
}
