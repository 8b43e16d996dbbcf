// The Tab order of a window's controls.
#include "platform/Focus.h"

#include <QWidget>

namespace platform {

void setTabChain(std::initializer_list<QWidget*> chain) {
  QWidget* previous = nullptr;
  for (QWidget* w : chain) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace platform
