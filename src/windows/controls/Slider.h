#pragma once
#include <QSlider>

namespace controls {

// A horizontal slider whose Scroll signal comes only from the user (keyboard,
// mouse or wheel on the slider), never from values the program sets.
class Slider : public QSlider {
  Q_OBJECT
 public:
  explicit Slider(QWidget* parent = nullptr);

  // The program's own setting: no Scroll, and no repaint when unchanged.
  void setValueQuiet(int v) {
    if (v != value()) setValue(v);
  }

 signals:
  void Scroll();
  void MouseDown(int button);
  void MouseUp(int button);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  template <typename F>
  void userInput(F&& f);
  int depth_ = 0;
};

}  // namespace controls
