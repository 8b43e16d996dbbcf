// The directory import's progress window `Form5`, and its progress bar of real
// values.
#pragma once
#include <QProgressBar>
#include <QWidget>

// A progress bar of real values from 0 to its maximum. The bar itself works
// in whole steps, so the real value is kept and shown on a fine scale.
class RealProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  static constexpr int kSteps = 3000;

  explicit RealProgressBar(QWidget* parent = nullptr);

  double Max() const { return max_; }
  void setMax(double max);
  double Value() const { return value_; }
  // Takes the real value (this hides QProgressBar's whole-step setValue) and
  // repaints the bar at once, so it moves while a long task runs.
  void setValue(double value);

 private:
  void updateBar();
  double max_ = 100;
  double value_ = 0;
};

// The progress window of the directory import: borderless, no task-bar
// button, light yellow, one progress bar. The import drives it.
class Form5 : public QWidget {
  Q_OBJECT
 public:
  Form5();

  RealProgressBar* ProgressBar1;
};
