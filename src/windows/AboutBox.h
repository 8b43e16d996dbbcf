// The about box `Form3`: its own border and caption, and the slide that opens it.
#pragma once
#include <QLine>
#include <QWidget>

#include "platform/VbTimer.h"

class QLabel;
class QPushButton;

// The about box. It opens fully hidden and slides open from its top edge,
// 4 pixels every 50 ms; its only command, cmdOK, closes (and unloads) it.
//
// The window has no frame from the window system: it draws its own fixed
// border (kBorder pixels on every side) and caption bar (kCaption pixels high
// below the top border), and its client area lies inside them at
// (kBorder, kBorder + kCaption). So the widget's corner is the window's outer
// corner, and the slide's shapes apply to the widget as they stand.
class Form3 : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBorder = 3;
  static constexpr int kCaption = 19;
  static constexpr int kClientWidth = 384;
  static constexpr int kClientHeight = 262;

  Form3();

  // ---- Controls (client coordinates) ----
  QWidget* client;  // the client area, yellow
  QLabel* lblTitle;
  QLabel* lblVersion;
  QLabel* Label1;  // contact line
  QLabel* picIcon;
  QPushButton* cmdOK;
  QLine Line1[6];  // green lines, 3 pixels wide, painted on the client area
  platform::VbTimer Bajadita{50, false};

  // Height in pixels of the part of the window shown so far.
  int Altura = 0;

  void Form_Load();
  void Bajadita_Timer();
  void cmdOK_Click();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};
