#include "windows/controls/Slider.h"

#include <QMouseEvent>

#include "platform/InputCodes.h"

namespace controls {

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

template <typename F>
void Slider::userInput(F&& f) {
  const int before = value();
  ++depth_;
  f();
  --depth_;
  if (depth_ == 0 && value() != before) emit Scroll();
}

void Slider::keyPressEvent(QKeyEvent* e) {
  userInput([&] { QSlider::keyPressEvent(e); });
}
void Slider::mousePressEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mousePressEvent(e); });
  emit MouseDown(platform::vbButton(e->button()));
}
void Slider::mouseMoveEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mouseMoveEvent(e); });
}
void Slider::mouseReleaseEvent(QMouseEvent* e) {
  userInput([&] { QSlider::mouseReleaseEvent(e); });
  emit MouseUp(platform::vbButton(e->button()));
}
void Slider::wheelEvent(QWheelEvent* e) {
  userInput([&] { QSlider::wheelEvent(e); });
}
void Slider::timerEvent(QTimerEvent* e) {
  // Auto-repeat of a press held on the groove.
  userInput([&] { QSlider::timerEvent(e); });
}

}  // namespace controls
