// The song search window `Form4`.
#pragma once
#include <QWidget>

#include "platform/VbTimer.h"
#include "windows/SearchIndex.h"

class Form1;
class QLabel;
class QLineEdit;

namespace controls {
class ImageButton;
}

// The song search window "Buscar canción": finds the next playlist entry that
// contains the typed text and makes it the main window's current file. It is
// created when shown and deletes itself when it closes; the search position
// lives on for the whole run.
class Form4 : public QWidget {
  Q_OBJECT
 public:
  // Runs the window's Load: the window starts with nothing of it shown and
  // unrolls from the left while Timer1 runs.
  explicit Form4(Form1* owner);

  // The drawn frame around the client area (see Form4.cpp).
  static constexpr int kBorder = 3;
  static constexpr int kCaption = 22;  // border and caption bar above the client area
  static constexpr int kClientWidth = 246;
  static constexpr int kClientHeight = 101;

  // ---- Controls (client area coordinates) ----
  QWidget* client;
  QLabel* Label1;                       // "Buscar:"
  QLineEdit* Text1;                     // the search text
  controls::ImageButton* Image3;        // search next
  controls::ImageButton* Image2;        // cancel
  platform::VbTimer Timer1{10, false};  // the unroll

  // Width in pixels of the part of the window shown so far.
  int Rayar = 0;

  // Where the next search begins: at UltimoHallado + Saltar. Both live for
  // the whole run, across closing and reopening the window.
  static inline int UltimoHallado = 0;  // index of the last entry found
  static inline int Saltar = 0;         // 1: begin after UltimoHallado
  // Program start; part of windows::resetRunState.
  static void resetSearch() { UltimoHallado = Saltar = 0; }

  void Timer1_Timer();
  void Text1_KeyDown(int keyCode);
  void Image3_MouseUp(int button);
  void Image2_MouseUp(int button);
  void BuscarCancion();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  Form1* owner_;
  windows::SearchIndex index_;
};
