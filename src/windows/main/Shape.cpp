// The main window's shape, dragging and window commands.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "platform/Regions.h"
#include "platform/Rounding.h"
#include "platform/Windows.h"
#include "windows/AboutBox.h"
#include "windows/SearchWindow.h"
#include "windows/main/MainWindow.h"

namespace {
// The shape is laid out around a frame and menu bar this window doesn't
// have: in its coordinates the client area begins 3 pixels right of and 42
// below the outer corner. Moved by that much, it fits the controls.
constexpr int kClientX = 3;
constexpr int kClientY = 42;

platform::Shape mainShape() {
  using platform::Shape;
  Shape shape = Shape::rect(201, 160, 473, 275);           // middle of the body
  shape |= Shape::ellipse(201, 280, 473, 350);             // below the position slider
  shape |= Shape::ellipse(5, 245, 182, 335);               // left pod (volume)
  shape |= Shape::roundRect(150, 330, 520, 380, 80, 200);  // bottom bar (title)
  shape |= Shape::ellipse(490, 248, 675, 333);             // right pod (balance)
  shape |= Shape::ellipse(20, 70, 675, 333);               // the oval body
  shape |= Shape::ellipse(200, 45, 475, 203);              // the dome (exit button)
  shape -= Shape::rect(320, 268, 359, 288);                // a see-through ring of 2 pixels
  shape |= Shape::rect(322, 270, 357, 286);                //   around the time box
  return shape;
}
}  // namespace

void Form1::Formar() {
  platform::setWindowShape(this, mainShape().translated(-kClientX, -kClientY));
  // Only the background drags the window and opens the popup: a press on a
  // control stays with it, even on those that don't use it (labels, frames).
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_NoMousePropagation);
}

void Form1::Form_MouseDown(int button, float x, float y) {
  EmpezarMover(button, x, y);
  if (button == platform::kRightButton) mpop->popup(mapToGlobal(QPointF(x, y)).toPoint());
}

void Form1::Form_MouseMove(int buttons, float x, float y) { MoverVentana(buttons, x, y); }

void Form1::Form_MouseUp(int button, float, float) {
  if (button != platform::kLeftButton || !MoverForm) return;
  MoverForm = false;
  unsetCursor();
}

void Form1::EmpezarMover(int button, float x, float y) {
  if (button != platform::kLeftButton || MoverForm) return;
  // Where only the window system may move windows, it follows the pointer
  // itself until the release.
  if (platform::platformMovesWindows() && platform::startSystemMove(this)) return;
  Module1::InicioX = x;
  Module1::InicioY = y;
  setCursor(Qt::SizeAllCursor);
  MoverForm = true;
}

// Each step adds the pointer's offset from the grab point, in pixels, to the
// position in twips: the window closes one fifteenth of the offset per step.
// Pending events run inside the step, so a move event that comes meanwhile
// nests in it and takes the next step. Where none came (a resting pointer
// raises none when the window moves under it), the step repeats itself with
// the pointer where the move left it, until a step no longer moves the
// window by a whole pixel.
void Form1::MoverVentana(int button, float x, float y) {
  if (button != platform::kLeftButton || !MoverForm) return;
  for (;;) {
    const QPoint before = pos();
    const float top = Top() + (y - Module1::InicioY);
    const float left = Left() + (x - Module1::InicioX);
    MoveTwips(left, top);
    repaint();
    const int step = ++moveSteps_;
    QCoreApplication::processEvents();
    if (moveSteps_ != step || !MoverForm) return;  // a nested move took over, or the drag ended
    const QPoint moved = pos() - before;
    if (moved.isNull()) return;
    x -= float(moved.x());
    y -= float(moved.y());
  }
}

float Form1::Left() const {
  // A move made elsewhere (the window system, a test) replaces the kept twips.
  return platform::twipsToPixels(leftTwips_) == x() ? leftTwips_ : float(platform::pixelsToTwips(x()));
}

float Form1::Top() const {
  return platform::twipsToPixels(topTwips_) == y() ? topTwips_ : float(platform::pixelsToTwips(y()));
}

void Form1::MoveTwips(float left, float top) {
  leftTwips_ = left;
  topTwips_ = top;
  move(platform::twipsToPixels(left), platform::twipsToPixels(top));
}

void Form1::mminimize_Click() { setWindowState(windowState() | Qt::WindowMinimized); }

void Form1::montop_Click() {
  montop->setChecked(!montop->isChecked());
  platform::setTopmost(this, montop->isChecked());
}

void Form1::msearch_Click() {
  if (!form4) form4 = new Form4(this);
  platform::showOnTop(form4);
}

void Form1::mabout_Click() {
  if (!form3) form3 = new Form3;
  platform::showOnTop(form3);
}
