#include "platform/Windows.h"

#include <QWidget>

namespace platform {

void showTopmostNoActivate(QWidget* w) {
  if (!(w->windowFlags() & Qt::WindowStaysOnTopHint)) w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (!w->isVisible()) w->show();
  w->raise();
}

void setTopmost(QWidget* w, bool on) {
  const bool visible = w->isVisible();
  const QPoint pos = w->pos();
  const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
  w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  w->setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
  w->move(pos);
  if (visible) w->show();
  w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

}  // namespace platform
