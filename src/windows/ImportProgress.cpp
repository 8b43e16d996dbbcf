// The directory import's progress window `Form5` and its progress bar.
#include "windows/ImportProgress.h"

#include <algorithm>
#include <cmath>

#include "platform/Rounding.h"

using platform::twipsToPixels;

RealProgressBar::RealProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, kSteps);
  setTextVisible(false);
  updateBar();
}

// The kept value is a different share of a new maximum, so the step is worked out again.
void RealProgressBar::setMax(double max) {
  max_ = max;
  updateBar();
}

void RealProgressBar::setValue(double value) {
  value_ = value;
  updateBar();
}

void RealProgressBar::updateBar() {
  // A maximum of 0 or less shows an empty bar instead of dividing by it. A value of 50 out of 300
  // gives step 500 of 3000.
  const double share = max_ > 0 ? std::clamp(value_ / max_, 0.0, 1.0) : 0.0;
  const int step = static_cast<int>(std::lround(share * kSteps));
  if (step == QProgressBar::value()) return;
  // The qualified call matters: plain setValue would overwrite the real value with the step.
  QProgressBar::setValue(step);
  // repaint() draws at once, without waiting for the event loop.
  if (isVisible()) repaint();
}

Form5::Form5() : QWidget(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setFixedSize(twipsToPixels(2595), twipsToPixels(495));
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 255, 128));
  setPalette(p);
  setAutoFillBackground(true);
  ProgressBar1 = new RealProgressBar(this);
  // The margins are even: 90 + 2415 + 90 = 2595 across and 60 + 375 + 60 = 495 down.
  ProgressBar1->setGeometry(twipsToPixels(90), twipsToPixels(60), twipsToPixels(2415), twipsToPixels(375));
}
