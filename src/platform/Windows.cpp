#include "platform/Windows.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace platform {

void fillColours(QWidget* w, const QColor& text, const QColor& background) {
  QPalette p = w->palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, text);
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) p.setColor(role, background);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void showTopmostNoActivate(QWidget* w) {
  setTopmost(w, true);
  w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  if (!w->isVisible()) w->show();
  w->raise();
}

void showOnTop(QWidget* w) {
  setTopmost(w, true);
  w->setAttribute(Qt::WA_ShowWithoutActivating, false);
  if (!w->isVisible()) w->show();
  w->raise();
  w->activateWindow();
}

void setTopmost(QWidget* w, bool on) {
  Qt::WindowFlags flags = w->windowFlags();
  if (flags.testFlag(Qt::WindowStaysOnTopHint) == on) return;
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  // QWidget::setWindowFlags would recreate the native window (hide, show,
  // and activate it again); the live window takes the hint as it stands.
  w->overrideWindowFlags(flags);
  if (QWindow* native = w->windowHandle()) native->setFlags(flags);
}

void setWindowShape(QWidget* w, const QRegion& shape) {
  const QRegion inside = shape & w->rect();
  // A single pixel just outside the window stands for "nothing".
  w->setMask(inside.isEmpty() ? QRegion(-1, -1, 1, 1) : inside);
  w->update();  // the part that now shows is drawn afresh
}

QRegion visibleArea(const QWidget* w) {
  const QRegion mask = w->mask();
  return mask.isEmpty() ? QRegion(w->rect()) : (mask & w->rect());
}

bool platformMovesWindows() { return QGuiApplication::platformName() == QLatin1String("wayland"); }

bool startSystemMove(QWidget* w) {
  QWindow* native = w->windowHandle();
  return native && native->startSystemMove();
}

}  // namespace platform
