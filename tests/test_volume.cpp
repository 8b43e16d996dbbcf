// Volume and balance: the sliders drive the engine, the balance label names
// and colours the side.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {

// The colour the label's text is drawn in.
QColor textColour(QLabel* l) {
  l->ensurePolished();
  return l->palette().color(QPalette::WindowText);
}

}  // namespace

class VolumeTest : public FormTest {
 protected:
  // The user puts the balance slider at v.
  static void balance(Form1& f, int v) {
    f.Slider3->setValue(v);
    f.Slider3_Scroll();
  }
};

TEST_F(VolumeTest, AtStart) {
  Form1& f = makeForm(Shown::Yes);
  EXPECT_EQ(f.Slider2->value(), 0);
  EXPECT_EQ(engine->volume(), -2500);
  EXPECT_EQ(f.Slider3->value(), 0);
  EXPECT_EQ(f.Label3->text(), "CENTRO");
  EXPECT_EQ(textColour(f.Label3), QColor(255, 255, 0));
}

// The volume slider's keys reach the engine as slider value - 2500.
TEST_F(VolumeTest, TheVolumeFollowsTheSlider) {
  Form1& f = makeForm(Shown::Yes);
  struct Step {
    Qt::Key key;
    int slider, engineVolume;
  };
  const Step steps[] = {
      {Qt::Key_End, 2500, 0}, {Qt::Key_Home, 0, -2500}, {Qt::Key_Right, 1, -2499}, {Qt::Key_PageUp, 6, -2494}};
  for (const Step& s : steps) {
    QTest::keyClick(f.Slider2, s.key);
    EXPECT_EQ(f.Slider2->value(), s.slider);
    EXPECT_EQ(engine->volume(), s.engineVolume);
  }
}

TEST_F(VolumeTest, TheBalanceLabelNamesAndColoursTheSide) {
  struct Case {
    int v;
    const char* caption;
    QColor colour;
  };
  const Case cases[] = {
      {501, "DERECHO", QColor(0, 0, 45)},    {510, "DERECHO", QColor(0, 0, 46)},  // 45.5 -> 46
      {530, "DERECHO", QColor(0, 0, 46)},                                         // 46.5 -> 46
      {1010, "DERECHO", QColor(0, 0, 70)},                                        // 70.5 -> 70
      {4699, "DERECHO", QColor(0, 0, 255)},  {4700, "DERECHO", QColor(0, 0, 255)},
      {5000, "DERECHO", QColor(0, 0, 255)},  // 270, limited
      {-501, "IZQUIERDO", QColor(45, 0, 0)}, {-510, "IZQUIERDO", QColor(46, 0, 0)},
      {-530, "IZQUIERDO", QColor(46, 0, 0)}, {-5000, "IZQUIERDO", QColor(255, 0, 0)},
      {499, "CENTRO", QColor(255, 255, 0)},  {-499, "CENTRO", QColor(255, 255, 0)},
      {0, "CENTRO", QColor(255, 255, 0)},
  };
  Form1& f = makeForm(Shown::Yes);
  const QPoint at = f.Label3->pos();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    balance(f, 2000);  // start from another look each time
    balance(f, c.v);
    EXPECT_EQ(engine->balance(), c.v);
    EXPECT_EQ(f.Label3->text(), c.caption);
    EXPECT_EQ(textColour(f.Label3), c.colour);
    EXPECT_EQ(f.Label3->size(), f.Label3->sizeHint());  // sized to its caption
    EXPECT_EQ(f.Label3->pos(), at);
  }
}

// Exactly 500 or -500 falls in none of the three bands: the label stays.
TEST_F(VolumeTest, TheBandEdgesLeaveTheLabelAsItWas) {
  Form1& f = makeForm(Shown::Yes);
  for (int v : {500, -500}) {
    balance(f, v > 0 ? -700 : 700);
    const QString caption = f.Label3->text();
    const QColor colour = textColour(f.Label3);
    balance(f, v);
    EXPECT_EQ(engine->balance(), v);
    EXPECT_EQ(f.Label3->text(), caption) << v;
    EXPECT_EQ(textColour(f.Label3), colour) << v;
  }
}

// The balance slider through its keys; a value the program writes onto it
// (the engine's balance, copied at each tick) leaves the label alone.
TEST_F(VolumeTest, TheBalanceSliderByKeysAndByTheProgram) {
  Form1& f = makeForm(Shown::Yes);
  QTest::keyClick(f.Slider3, Qt::Key_End);
  EXPECT_EQ(engine->balance(), 5000);
  EXPECT_EQ(f.Label3->text(), "DERECHO");

  engine->forceBalance(-800);
  f.Timer1_Timer();
  EXPECT_EQ(f.Slider3->value(), -800);
  EXPECT_EQ(f.Label3->text(), "DERECHO");
  EXPECT_EQ(textColour(f.Label3), QColor(0, 0, 255));
}
