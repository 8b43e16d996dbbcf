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

#include <algorithm>

#include "platform/Windows.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/AboutBox.h"
#include "windows/main/MainWindow.h"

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

  // Waits until the X server shows `w` drawn: the body, at shape point
  // 63, 242, is no longer the backdrop's white.
  static bool drawn(QWidget* w) {
    return waitUntil([&] { return screenAt(w, QPoint(63 - 3, 242 - 42)) != kWhite; });
  }
  // Waits until the screen at `p` of `w` shows `c`.
  static bool shows(QWidget* w, QPoint p, const QColor& c) {
    return waitUntil([&] { return screenAt(w, p) == c; });
  }

  std::unique_ptr<Backdrop> backdrop;
};

// Points in the shape's coordinates, whose client area begins at 3, 42.
TEST_F(ShapeOnX11, TheMainWindowShowsOnlyInsideItsShape) {
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  struct Sample {
    int x, y;
    bool window;
    const char* where;
  };
  const Sample samples[] = {Sample{63, 242, true, "body background"},  Sample{340, 278, true, "time box"},
                            Sample{93, 290, true, "left pod"},         Sample{337, 50, true, "dome"},
                            Sample{320, 278, false, "ring, left"},     Sample{340, 287, false, "ring, bottom"},
                            Sample{10, 50, false, "top-left corner"},  Sample{4, 290, false, "left of the left pod"},
                            Sample{200, 60, false, "beside the dome"}, Sample{335, 380, false, "below the bottom bar"}};
  auto showsWindow = [&](const Sample& s) { return screenAt(&f, QPoint(s.x - 3, s.y - 42)) != kWhite; };
  // The server draws the window a moment after it is exposed.
  (void)waitUntil([&] {
    return std::all_of(std::begin(samples), std::end(samples),
                       [&](const Sample& s) { return showsWindow(s) == s.window; });
  });
  for (const Sample& s : samples) EXPECT_EQ(showsWindow(s), s.window) << s.where;
}

// Clicks through the X server (xdotool): the ring and the outside go to the
// window behind.
TEST_F(ShapeOnX11, ClicksOutsideTheShapeGoToTheWindowBehind) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool not installed";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_TRUE(drawn(&f));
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
    auto reachedBackdrop = [&] { return backdrop->presses != before; };
    if (c.window) {
      EXPECT_TRUE(nothingHappensFor(300, reachedBackdrop)) << c.where;
    } else {
      EXPECT_TRUE(waitUntil(reachedBackdrop)) << c.where;
    }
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
  EXPECT_TRUE(nothingHappensFor(250, [&] { return screenAt(&a, QPoint(100, 100)) != kWhite; })) << "hidden at first";
  for (int i = 0; i < 72; ++i) a.Bajadita_Timer();
  EXPECT_TRUE(shows(&a, QPoint(100, 100), QColor(255, 255, 0))) << "client area";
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
  ASSERT_TRUE(drawn(&f));
  const QPoint start = f.pos();
  const QPoint g = f.mapToGlobal(QPoint(60, 200));
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x()), QString::number(g.y()), "mousedown", "1"});
  EXPECT_TRUE(waitUntil([&] { return f.MoverForm; }));
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x() + 30), QString::number(g.y())});
  const QPoint rest = start + QPoint(19, 0);
  EXPECT_TRUE(waitUntil([&] { return f.pos() == rest; }));
  EXPECT_TRUE(nothingHappensFor(250, [&] { return f.pos() != rest; })) << "glides past its rest";
  QProcess::execute(xdotool, {"mouseup", "1"});
  EXPECT_TRUE(waitUntil([&] { return !f.MoverForm; }));
  EXPECT_EQ(f.pos(), rest);
}

// The about box, chosen from the popup menu, slides open over the main
// window: each new strip is drawn as it shows.
TEST_F(ShapeOnX11, AboutFromThePopupSlidesOpen) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "xdotool not installed";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_TRUE(drawn(&f));
  const QPoint g = f.mapToGlobal(QPoint(300, 40));
  QProcess::execute(xdotool, {"mousemove", QString::number(g.x()), QString::number(g.y()), "click", "3"});
  ASSERT_TRUE(waitUntil([&] { return f.mpop->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.mpop));
  const QPoint item = f.mpop->mapToGlobal(f.mpop->actionGeometry(f.mabout).center());
  QProcess::execute(xdotool, {"mousemove", QString::number(item.x()), QString::number(item.y()), "click", "1"});
  ASSERT_TRUE(waitUntil([&] { return f.form3 != nullptr; }));
  Form3& a = *f.form3;
  a.Bajadita.setEnabled(false);  // the test takes the steps
  for (int i = 0; i < 30; ++i) a.Bajadita_Timer();
  // Shown so far: the rows above 116; the main window still shows below.
  EXPECT_TRUE(shows(&a, QPoint(100, 100), QColor(255, 255, 0))) << "client area, shown";
  EXPECT_EQ(screenAt(&a, QPoint(100, 150)), QColor(0, 0, 0)) << "main window behind the rest";
  for (int i = 30; i < 72; ++i) a.Bajadita_Timer();
  EXPECT_TRUE(shows(&a, QPoint(100, 150), QColor(255, 255, 0))) << "client area, all shown";
}

// On a screen of more than one device pixel per pixel (this program run again
// at QT_SCALE_FACTOR 2 and 1.5) the X server cuts the main window's edge at
// device pixels: every device pixel of the window shows the window exactly
// where the shape at the screen's density holds it, and that shape is finer
// than the pixel mask doubled.
TEST_F(ShapeOnX11, OnADenseScreenTheEdgeIsCutAtDevicePixels) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen->devicePixelRatio();
  if (ratio == 1) GTEST_SKIP() << "needs a screen of more than one device pixel per pixel (QT_SCALE_FACTOR)";
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_TRUE(drawn(&f));
  const QRegion shape = platform::deviceShapeOf(&f, ratio);
  const QRegion coarse = platform::visibleArea(&f);
  QRegion coarseScaled;
  for (const QRect& r : coarse)
    coarseScaled += QRect(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)),
                          QPoint(qRound((r.right() + 1) * ratio) - 1, qRound((r.bottom() + 1) * ratio) - 1));
  EXPECT_FALSE((shape ^ coarseScaled).isEmpty()) << "the shape is the pixel mask scaled";

  // The part of the window on the screen, in its own device pixels.
  const QPoint origin = f.mapToGlobal(QPoint(0, 0));
  const QRect onScreen = QRect(origin, f.size()) & screen->geometry();
  auto mismatches = [&] {
    const QImage shot =
        screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height()).toImage();
    const QPoint offset = (onScreen.topLeft() - origin) * ratio;
    int wrong = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixelColor(x, y) != kWhite) != shape.contains(offset + QPoint(x, y))) ++wrong;
    return wrong;
  };
  (void)waitUntil([&] { return mismatches() == 0; });
  EXPECT_EQ(mismatches(), 0) << "device pixels shown outside the shape or hidden inside it";
}
