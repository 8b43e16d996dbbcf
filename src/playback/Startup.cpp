// Start-up of the main window, the exit command and the title routines.
#include "platform/AppFolder.h"
#include "platform/Messages.h"
#include "shell/Form1.h"
#include "playlist/Form2.h"
#include "playlist/Form4.h"
#include "shell/Form3.h"

#include <QLabel>

using platform::MsgAnswer;

void Form1::Form_Load() {
  Formar();
  Slider2_Scroll();
  Pausa = false;
  Paro = true;
  Playing = false;
  Volumen1 = true;
  Continuar = true;
  CD2.InitDir = platform::appFolder() + QChar(platform::kSeparator);
  Entrada = true;
  CargarLista();
  if (List1->ListCount() >= 1) {
    List1->setListIndex(0);
    Module1::ArchivoActual = List1->List(List1->ListIndex());
    TenerNombre();
  }
  CargarImagenes();
}

void Form1::Image5_MouseUp(int button) {
  if (button != 1) return;
  Image5->setPicture(platform::pixPath(QStringLiteral("salir_off.jpg")));
  const MsgAnswer answer =
      platform::messageBox(this, QStringLiteral("En realidad quieres salir?"), QStringLiteral("Salir?"),
                           platform::MsgIcon::Question, platform::MsgButtons::OkCancel);
  if (answer != MsgAnswer::Ok) return;
  Salida = true;
  GuardarLista();
  // End at once: no timer of ours ticks again, the windows close, and the
  // engine is released with the window.
  ended_ = true;
  Timer1.setEnabled(false);
  Timer5.setEnabled(false);
  Timer6.setEnabled(false);
  for (QWidget* w : {static_cast<QWidget*>(form2.data()), static_cast<QWidget*>(form3.data()),
                     static_cast<QWidget*>(form4.data())})
    if (w) w->close();
  hide();
  if (endProgram) endProgram();
}

void Form1::TenerNombre() {
  const QString& path = Module1::ArchivoActual;
  if (path.isEmpty()) return;
  // The file name is what follows the path's last separator; a text without
  // one is a name as a whole.
  const qsizetype sep = path.lastIndexOf(QChar(platform::kSeparator));
  Eslabon = sep < 0 ? 0 : static_cast<int>(path.size() - sep);
  Label = Titulo(path);
  Label1->setText(Label);
}

QString Form1::Titulo(const QString& path) {
  const qsizetype sep = path.lastIndexOf(QChar(platform::kSeparator));
  QString name = sep < 0 ? path : path.mid(sep + 1);
  // Drop the extension with its dot (four characters). A name shorter than
  // that has no such extension and is shown whole.
  if (name.size() >= 4) name.chop(4);
  return name.toUpper();
}

void Form1::RefrescarNombre() {
  Timer5.setEnabled(false);
  Module1::ArchivoActual = List1->List(List1->ListIndex());
  TenerNombre();
  Timer5.setEnabled(true);
}

void Form1::Timer5_Timer() {
  if (!Playing) return;
  Module1::ArchivoActual = MediaPlayer1().fileName();
  TenerNombre();
}
