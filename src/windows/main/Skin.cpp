// The main window's first pictures.
#include "platform/AppFolder.h"
#include "windows/main/MainWindow.h"

void Form1::CargarImagenes() {
  const std::pair<controls::ImageButton*, const char*> first[] = {
      {Image1, "abrir_off.jpg"}, {Image2, "play_off.jpg"},    {Image3, "pausa_off.jpg"},
      {Image4, "stop_off.jpg"},  {Image5, "salir_off.jpg"},   {Image6, "cont_on.jpg"},
      {Image7, "clear_off.jpg"}, {Image8, "rem_off.jpg"},     {Image9, "loop_off.jpg"},
      {Image12, "shuffle_off.jpg"}, {Image13, "save_off.jpg"}, {Image14, "load_off.jpg"},
  };
  for (const auto& [button, file] : first) button->setPicture(platform::pixPath(QString::fromLatin1(file)));
}
