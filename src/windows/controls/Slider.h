// The sliders (`Slider1` position, `Slider2` volume, `Slider3` balance).
#pragma once
#include <QSlider>
#include <QString>
#include <QTimer>

#include <functional>

namespace controls {

// A horizontal slider whose Scroll signal comes only from the user (keyboard,
// mouse or wheel on the slider), never from values the program sets.
//
// Screen readers read it by its accessible name (a label beside it is not its
// name) and its value in words (setReadAs): the words are its value text and,
// since Qt's AT-SPI bridge carries no value text, its description too, whose
// changes are announced. The program's own changes are announced at most once
// a second; the user's at once.
class Slider : public QSlider {
  Q_OBJECT
 public:
  explicit Slider(QWidget* parent = nullptr);

  // The program's own setting: no Scroll, and no repaint when unchanged.
  void setValueQuiet(int v) {
    if (v != value()) setValue(v);
  }

  // `words` gives the value text of a value; `perUnit` turns the slider's
  // units into the number those words say (100 / maximum for a share in
  // percent), the number screen readers get as the value.
  void setReadAs(std::function<QString(const Slider&)> words, double perUnit);
  QString valueText() const;
  double perUnit() const { return perUnit_; }

  // A value set by the user through a screen reader: as from the keyboard.
  void setValueFromUser(int v);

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
  void valueTextMayHaveChanged();
  void announce();

  int depth_ = 0;
  std::function<QString(const Slider&)> words_;
  double perUnit_ = 1.0;
  QString announced_;     // the value text screen readers were last told of
  QTimer quiet_;          // runs for a second after each announcement
  bool pending_ = false;  // a change came while quiet_ ran
  bool unheard_ = false;  // the value moved while the slider was not drawn
};

}  // namespace controls
