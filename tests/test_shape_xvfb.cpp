// The shaped windows on a real X server (run under xvfb-run with
// QT_QPA_PLATFORM=xcb; skipped elsewhere): what the screen shows, and where
// clicks go, inside the shape, on the see-through ring and outside it.
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/Windows.h"
#include "shell/Form1.h"
#include "shell/Form3.h"
#include "support/TestApp.h"

namespace {

// A white window over the whole screen that records the presses it gets.
class Backdrop : public QWidget {
 public:
  Backdrop() {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setGeometry(QGuiApplication::primaryScreen()->geometry());
  }
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

const QColor kWhite(255, 255, 255);

}  // namespace

class ShapeOnX11 : public FormTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    FormTest::SetUp();
    backdrop = std::make_unique<Backdrop>();
    backdrop->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(backdrop.get()));
  }
  void TearDown() override {
    backdrop.reset();
    FormTest::TearDown();
  }

  // The screen's colour at a point of `w`.
  static QColor screenAt(QWidget* w, QPoint p) {
    const QPoint g = w->mapToGlobal(p);
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), 1, 1).toImage().pixelColor(0, 0);
  }

  // Lets the X server draw what was asked of it.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QTest::qWait(50);
    }
  }

  std::unique_ptr<Backdrop> backdrop;
};

// Points in the shape's coordinates, whose client area begins at 3, 42.
TEST_F(ShapeOnX11, TheMainWindowShowsOnlyInsideItsShape) {
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  settle();
  struct Sample {
    int x, y;
    bool window;
    const char* where;
  };
  for (const Sample& s : {Sample{63, 242, true, "body background"}, Sample{340, 278, true, "time box"},
                          Sample{93, 290, true, "left pod"}, Sample{337, 50, true, "dome"},
                          Sample{320, 278, false, "ring, left"}, Sample{340, 287, false, "ring, bottom"},
                          Sample{10, 50, false, "top-left corner"}, Sample{4, 290, false, "left of the left pod"},
                          Sample{200, 60, false, "beside the dome"}, Sample{335, 380, false, "below the bottom bar"}}) {
    const QColor c = screenAt(&f, QPoint(s.x - 3, s.y - 42));
    if (s.window) {
      EXPECT_NE(c, kWhite) << s.where;
    } else {
      EXPECT_EQ(c, kWhite) << s.where;
    }
  }
}

// Clicks through the X server (xdotool): the ring and the outside go to the
// window behind.
TEST_F(ShapeOnX11, ClicksOutsideTheShapeGoToTheWindowBehind) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool not installed";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  settle();
  struct Click {
    int x, y;  // shape coordinates
    bool window;
    const char* where;
  };
  for (const Click& c : {Click{320, 278, false, "ring"}, Click{10, 50, false, "top-left corner"},
                         Click{63, 242, true, "body background"}}) {
    const int before = backdrop->presses;
    const QPoint g = f.mapToGlobal(QPoint(c.x - 3, c.y - 42));
    QProcess::execute(xdotool, {"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "1"});
    settle();
    EXPECT_EQ(backdrop->presses - before, c.window ? 0 : 1) << c.where;
    EXPECT_FALSE(f.MoverForm) << c.where;  // a click is a press and a release
  }
}

TEST_F(ShapeOnX11, TheAboutBoxShowsItsSlidRectangle) {
  Form1& f = makeForm();
  f.mabout_Click();
  Form3& a = *f.form3;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
  a.Bajadita.setEnabled(false);  // the test takes the steps
  settle();
  EXPECT_EQ(screenAt(&a, QPoint(100, 100)), kWhite) << "hidden at first";
  for (int i = 0; i < 72; ++i) a.Bajadita_Timer();
  settle();
  EXPECT_EQ(screenAt(&a, QPoint(100, 100)), QColor(255, 255, 0)) << "client area";
  EXPECT_NE(screenAt(&a, QPoint(100, 10)), kWhite) << "caption bar";
  EXPECT_EQ(screenAt(&a, QPoint(2, 100)), kWhite) << "left of x 5";
  EXPECT_EQ(screenAt(&a, QPoint(386, 100)), kWhite) << "right of x 384";
  EXPECT_EQ(screenAt(&a, QPoint(100, 285)), kWhite) << "below y 284";
}

// A drag through the X server: press on the body, move the pointer 30 pixels
// right and rest. The window glides after it as far as its fifteenth steps
// take it (19 pixels, see the drag tests), and the release ends the drag.
TEST_F(ShapeOnX11, DragThroughTheServer) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool not installed";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  settle();
  const QPoint start = f.pos();
  const QPoint g = f.mapToGlobal(QPoint(60, 200));
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x()), QString::number(g.y()), "mousedown", "1"});
  settle();
  EXPECT_TRUE(f.MoverForm);
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x() + 30), QString::number(g.y())});
  settle();
  EXPECT_EQ(f.pos(), start + QPoint(19, 0));
  QProcess::execute(xdotool, {"mouseup", "1"});
  settle();
  EXPECT_FALSE(f.MoverForm);
  EXPECT_EQ(f.pos(), start + QPoint(19, 0));
}

// The about box, chosen from the popup menu, slides open over the main
// window: each new strip is drawn as it shows.
TEST_F(ShapeOnX11, AboutFromThePopupSlidesOpen) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool not installed";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  settle();
  const QPoint g = f.mapToGlobal(QPoint(300, 40));
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "3"});
  settle();
  ASSERT_TRUE(f.mpop->isVisible());
  const QPoint item = f.mpop->mapToGlobal(f.mpop->actionGeometry(f.mabout).center());
  QProcess::execute(xdotool, {"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
  settle();
  ASSERT_TRUE(f.form3);
  Form3& a = *f.form3;
  a.Bajadita.setEnabled(false);  // the test takes the steps
  for (int i = 0; i < 30; ++i) a.Bajadita_Timer();
  settle();
  // Shown so far: the rows above 116; the main window still shows below.
  EXPECT_EQ(screenAt(&a, QPoint(100, 100)), QColor(255, 255, 0)) << "client area, shown";
  EXPECT_EQ(screenAt(&a, QPoint(100, 150)), QColor(0, 0, 0)) << "main window behind the rest";
  for (int i = 30; i < 72; ++i) a.Bajadita_Timer();
  settle();
  EXPECT_EQ(screenAt(&a, QPoint(100, 150)), QColor(255, 255, 0)) << "client area, all shown";
}
