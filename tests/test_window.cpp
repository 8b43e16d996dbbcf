// The main window's shape, its drag, its menus and window commands, and the
// region helpers the shaped windows are built from.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/Regions.h"
#include "platform/Windows.h"
#include "support/TestApp.h"
#include "windows/AboutBox.h"
#include "windows/SearchWindow.h"
#include "windows/main/MainWindow.h"

namespace {

// A region drawn as rows of '#' (inside) and '.' (outside), over w x h pixels
// from the origin.
std::string picture(const QRegion& r, int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s += r.contains(QPoint(x, y)) ? '#' : '.';
    s += '\n';
  }
  return s;
}

std::string rows(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) (s += l) += '\n';
  return s;
}

}  // namespace

// ---- Region helpers ----

TEST(Regions, SmallShapesArePixelExact) {
  struct Case {
    const char* name;
    QRegion region;
    int w, h;
    std::string expected;
  };
  const Case cases[] = {
      {"rectangle excludes its right and bottom edges", platform::rectRegion(1, 1, 4, 3), 5, 4,
       rows({".....", ".###.", ".###.", "....."})},
      {"odd ellipse", platform::ellipticRegion(0, 0, 7, 5), 8, 6,
       rows({".#####..", "#######.", "#######.", "#######.", ".#####..", "........"})},
      {"even ellipse", platform::ellipticRegion(0, 0, 8, 4), 9, 5,
       rows({".######..", "########.", "########.", ".######..", "........."})},
      {"flat ellipse leaves out the pixels whose centres fall outside", platform::ellipticRegion(0, 0, 12, 2), 13, 3,
       rows({".##########..", ".##########..", "............."})},
      {"corner height beyond the box makes half-ellipse ends", platform::roundRectRegion(0, 0, 12, 6, 8, 200), 13, 7,
       rows({"..########...", ".##########..", "############.", "############.", ".##########..", "..########...",
             "............."})},
      {"corner width beyond the box makes an ellipse", platform::roundRectRegion(0, 0, 7, 5, 50, 5), 8, 6,
       rows({".#####..", "#######.", "#######.", "#######.", ".#####..", "........"})},
      {"small corners, straight sides between them", platform::roundRectRegion(0, 0, 10, 8, 4, 4), 11, 9,
       rows({".########..", "##########.", "##########.", "##########.", "##########.", "##########.", "##########.",
             ".########..", "..........."})},
  };
  for (const Case& c : cases) EXPECT_EQ(picture(c.region, c.w, c.h), c.expected) << c.name;
}

TEST(Regions, EmptyBoxesGiveEmptyRegions) {
  EXPECT_TRUE(platform::rectRegion(0, 0, 0, 0).isEmpty());
  EXPECT_TRUE(platform::rectRegion(5, 0, 384, 0).isEmpty());
  EXPECT_TRUE(platform::rectRegion(10, 10, 5, 20).isEmpty());
  EXPECT_TRUE(platform::ellipticRegion(3, 3, 3, 9).isEmpty());
  EXPECT_TRUE(platform::roundRectRegion(0, 4, 10, 4, 2, 2).isEmpty());
}

// An inscribed ellipse, at any size: inside its box, mirror-symmetric both
// ways, one run of pixels per row, and touching all four sides unless the box
// is so thin that the end rows hold no pixel centre (2 x 8 and thinner).
TEST(Regions, EllipsesAreInscribedAndSymmetricAtManySizes) {
  for (int w = 1; w <= 40; ++w) {
    for (int h = 1; h <= 40; h += 3) {
      const QRegion e = platform::ellipticRegion(10, 20, 10 + w, 20 + h);
      SCOPED_TRACE(testing::Message() << w << " x " << h);
      ASSERT_TRUE(QRect(10, 20, w, h).contains(e.boundingRect()));
      if (std::max(w, h) <= 3 * std::min(w, h)) {
        ASSERT_EQ(e.boundingRect(), QRect(10, 20, w, h));
      }
      for (int y = 0; y < h; ++y) {
        int runs = 0;
        bool prev = false;
        for (int x = 0; x < w; ++x) {
          const bool in = e.contains(QPoint(10 + x, 20 + y));
          ASSERT_EQ(in, e.contains(QPoint(10 + w - 1 - x, 20 + y)));
          ASSERT_EQ(in, e.contains(QPoint(10 + x, 20 + h - 1 - y)));
          if (in && !prev) ++runs;
          prev = in;
        }
        ASSERT_LE(runs, 1) << "row " << y;
      }
    }
  }
}

// The bottom bar's rounded rectangle, corner height limited to its own 50:
// a capsule whose ends are the halves of an 80 x 50 ellipse.
TEST(Regions, LimitedCornersMakeACapsule) {
  const QRegion bar = platform::roundRectRegion(150, 330, 520, 380, 80, 200);
  const QRegion capsule = platform::ellipticRegion(150, 330, 230, 380) | platform::rectRegion(190, 330, 480, 380) |
                          platform::ellipticRegion(440, 330, 520, 380);
  EXPECT_TRUE((bar ^ capsule).isEmpty());
  EXPECT_TRUE((platform::roundRectRegion(150, 330, 520, 380, 80, 50) ^ bar).isEmpty());
}

// A shape cut for a denser screen: at 1 it is the regions' own pixels; at 2
// and 1.5 every box is scaled and rounded to device pixels and its curve is
// taken there (so a 2x ellipse is not the 1x one's pixels doubled), and the
// steps (union, cut, shift) follow in order.
TEST(Regions, ShapesAreCutAtTheScreensDensity) {
  using platform::Shape;
  const Shape shape = (Shape::ellipse(0, 0, 20, 9) | Shape::roundRect(4, 6, 16, 14, 6, 4)) - Shape::rect(9, 2, 11, 4);
  const QRegion pixels = (platform::ellipticRegion(0, 0, 20, 9) | platform::roundRectRegion(4, 6, 16, 14, 6, 4)) -
                         platform::rectRegion(9, 2, 11, 4);
  EXPECT_TRUE((shape.at(1) ^ pixels).isEmpty());
  const QRegion twice = (platform::ellipticRegion(0, 0, 40, 18) | platform::roundRectRegion(8, 12, 32, 28, 12, 8)) -
                        platform::rectRegion(18, 4, 22, 8);
  EXPECT_TRUE((shape.at(2) ^ twice).isEmpty());
  QRegion doubled;
  for (const QRect& r : pixels) doubled += QRect(r.topLeft() * 2, r.size() * 2);
  EXPECT_FALSE((shape.at(2) ^ doubled).isEmpty()) << "the 2x edge is the 1x edge doubled";
  // 1.5: 20 x 9 becomes 30 x 14 (13.5 rounded away from zero); a shift of 3 becomes 5.
  EXPECT_TRUE(
      (Shape::ellipse(0, 0, 20, 9).translated(3, 0).at(1.5) ^ platform::ellipticRegion(0, 0, 30, 14).translated(5, 0))
          .isEmpty());
  // A plain region scales rectangle by rectangle; an empty shape stays empty.
  EXPECT_EQ(Shape(platform::rectRegion(1, 1, 4, 3)).at(1.5), QRegion(2, 2, 4, 3));
  EXPECT_TRUE(Shape().at(2).isEmpty());
}

// ---- Form1's shape ----

class WindowTest : public FormTest {
 protected:
  // A point in the shape's coordinates (outer corner of the designed frame),
  // in the window's own.
  static QPoint client(int x, int y) { return {x - 3, y - 42}; }
};

TEST_F(WindowTest, ShapeAtSamplePoints) {
  Form1& f = makeForm();
  const QRegion shape = f.mask();
  ASSERT_FALSE(shape.isEmpty());
  struct Sample {
    int x, y;  // shape coordinates
    bool inside;
    const char* where;
  };
  const Sample samples[] = {
      {93, 290, true, "middle of the left pod"},
      {5, 290, true, "left pod, leftmost pixel"},
      {4, 290, false, "left of the left pod"},
      {582, 332, true, "right pod, bottom pixel below the body"},
      {582, 333, false, "below the right pod"},
      {674, 290, true, "right pod, rightmost pixel"},
      {675, 290, false, "right of the right pod"},
      {347, 100, true, "body"},
      {20, 201, true, "body, leftmost pixel"},
      {19, 201, false, "left of the body"},
      {337, 50, true, "dome"},
      {337, 45, true, "dome, top pixel"},
      {337, 44, false, "above the dome"},
      {200, 60, false, "beside the dome, above the body"},
      {335, 379, true, "bottom bar, bottom row"},
      {335, 380, false, "below the bottom bar"},
      {150, 355, true, "bottom bar, left end"},
      {149, 355, false, "left of the bottom bar"},
      {519, 355, true, "bottom bar, right end"},
      {520, 355, false, "right of the bottom bar"},
      {150, 330, false, "bottom bar, rounded corner"},
      {322, 270, true, "time box, top-left pixel"},
      {356, 285, true, "time box, bottom-right pixel"},
      {340, 278, true, "time box, middle"},
      {320, 278, false, "ring, left"},
      {321, 278, false, "ring, left, inner pixel"},
      {357, 278, false, "ring, right"},
      {358, 278, false, "ring, right, outer pixel"},
      {340, 268, false, "ring, top"},
      {340, 269, false, "ring, top, inner pixel"},
      {340, 286, false, "ring, bottom"},
      {340, 287, false, "ring, bottom, outer pixel"},
      {319, 278, true, "just left of the ring"},
      {359, 278, true, "just right of the ring"},
      {340, 267, true, "just above the ring"},
      {340, 288, true, "just below the ring"},
  };
  for (const Sample& s : samples)
    EXPECT_EQ(shape.contains(client(s.x, s.y)), s.inside) << s.where << " (" << s.x << ", " << s.y << ")";
  // The frame, caption bar and menu bar rows (above y 45) and everything
  // below y 380 stay cut away.
  EXPECT_EQ(shape.boundingRect(), QRect(client(5, 45), client(674, 379)));
}

TEST_F(WindowTest, ShapeFitsTheControls) {
  Form1& f = makeForm();
  const QRegion shape = f.mask();
  // The ring runs 2 pixels inside the time box's edges.
  const QRect box = f.TiempO->geometry();
  const QRegion ring = QRegion(box.adjusted(2, 2, -2, -2)) - QRegion(box.adjusted(4, 4, -4, -4));
  EXPECT_TRUE((shape & ring).isEmpty());
  EXPECT_TRUE(shape.contains(QRegion(box.adjusted(4, 4, -4, -4)).boundingRect()));
  // The exit button sits in the dome, the title on the bottom bar, the
  // volume and balance frames in the pods (their middles are shown).
  for (QWidget* w : std::initializer_list<QWidget*>{f.Image5, f.Label1, f.Frame2, f.Frame3, f.List1, f.Image2})
    EXPECT_TRUE(shape.contains(w->geometry().center())) << w->metaObject()->className();
}

// ---- Dragging ----

TEST_F(WindowTest, PressAndReleaseWithoutMovingSwitchesThePointerOnly) {
  Form1& f = makeForm(Shown::Exposed);
  const QPoint at(60, 200);  // body background, left of the list
  ASSERT_EQ(f.childAt(at), nullptr);
  ASSERT_TRUE(f.mask().contains(at));
  QTest::mousePress(&f, Qt::LeftButton, {}, at);
  EXPECT_TRUE(f.MoverForm);
  EXPECT_EQ(f.cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(Module1::InicioX, 60.f);
  EXPECT_EQ(Module1::InicioY, 200.f);
  QTest::mouseRelease(&f, Qt::LeftButton, {}, at);
  EXPECT_FALSE(f.MoverForm);
  EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(f.pos(), QPoint(78, 102));
}

TEST_F(WindowTest, PressOnAControlStartsNoDrag) {
  Form1& f = makeForm(Shown::Exposed);
  struct Target {
    QWidget* w;
    const char* name;
  };
  for (const Target& t :
       {Target{f.Image6, "picture button"}, Target{f.List1->viewport(), "list"}, Target{f.Label1, "title label"},
        Target{f.Frame2, "volume frame"}, Target{f.Label3, "balance label"}, Target{f.TiempO, "time box"}}) {
    QTest::mousePress(t.w, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(f.MoverForm) << t.name;
    EXPECT_NE(f.cursor().shape(), Qt::SizeAllCursor) << t.name;
    QTest::mouseRelease(t.w, Qt::LeftButton, {}, QPoint(3, 3));
    if (t.w == f.TiempO) continue;  // a text box's right click opens its own edit menu
    QTest::mousePress(t.w, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_FALSE(f.mpop->isVisible()) << t.name;
    QTest::mouseRelease(t.w, Qt::RightButton, {}, QPoint(3, 3));
  }
}

TEST_F(WindowTest, RightPressOpensThePopupAtThePointerWithoutDragging) {
  Form1& f = makeForm(Shown::Exposed);
  const QPoint at(300, 40);  // dome background
  ASSERT_EQ(f.childAt(at), nullptr);
  QTest::mousePress(&f, Qt::RightButton, {}, at);
  EXPECT_FALSE(f.MoverForm);
  EXPECT_NE(f.cursor().shape(), Qt::SizeAllCursor);
  EXPECT_TRUE(f.mpop->isVisible());
  EXPECT_EQ(f.mpop->pos(), f.mapToGlobal(at));
  f.mpop->close();
}

// From 78, 102 (1170, 1530 twips) with the pointer 30 pixels right of where
// it grabbed: the steps add 30, 28, 26, 24, 23, ... twips, keeping the
// fractions, and move 2, 2, 2, 1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1 pixels, until
// 11 twips no longer make a pixel: left 97 (dropping the fractions would end
// at 101, scaling the offset to twips at 108). 20 pixels up: 1, 2, 1, 1, 1, 1,
// 1 pixels up, to top 94.
TEST_F(WindowTest, TheWindowGlidesAFifteenthOfTheOffsetPerStep) {
  struct Case {
    int dx, dy;
    QPoint end;
  };
  for (const Case& c : {Case{30, 0, {97, 102}}, Case{0, -20, {78, 94}}, Case{0, 0, {78, 102}}, Case{7, 0, {78, 102}}}) {
    Form1& f = makeForm(Shown::Exposed);
    f.Form_MouseDown(1, 100, 100);
    f.Form_MouseMove(1, 100.f + float(c.dx), 100.f + float(c.dy));
    EXPECT_EQ(f.pos(), c.end) << c.dx << ", " << c.dy;
    EXPECT_TRUE(f.MoverForm);
    f.Form_MouseUp(1, 0, 0);
    form.reset();
  }
}

TEST_F(WindowTest, GlideStepsRunPendingEvents) {
  Form1& f = makeForm(Shown::Exposed);
  f.Form_MouseDown(1, 100, 100);
  // A release that arrives during the first step ends the drag there.
  QMetaObject::invokeMethod(
      &f, [&f] { f.Form_MouseUp(1, 130, 100); }, Qt::QueuedConnection);
  f.Form_MouseMove(1, 130, 100);
  EXPECT_EQ(f.pos(), QPoint(80, 102));
  EXPECT_FALSE(f.MoverForm);
  EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);

  // A move event that arrives during a step takes the next one, from where
  // the pointer now is; the interrupted step doesn't go on with the old one.
  f.move(78, 102);
  f.Form_MouseDown(1, 100, 100);
  QMetaObject::invokeMethod(
      &f, [&f] { f.Form_MouseMove(1, 98, 100); }, Qt::QueuedConnection);
  f.Form_MouseMove(1, 130, 100);
  EXPECT_EQ(f.pos(), QPoint(80, 102));  // 30 twips on, then 0 from the pointer back at the grab
}

TEST_F(WindowTest, OnlyTheLeftButtonAloneDrags) {
  Form1& f = makeForm(Shown::Exposed);
  f.Form_MouseDown(1, 100, 100);
  f.Form_MouseMove(3, 130, 100);  // left and right held
  EXPECT_EQ(f.pos(), QPoint(78, 102));
  f.Form_MouseMove(5, 130, 100);  // left and middle
  EXPECT_EQ(f.pos(), QPoint(78, 102));
  f.Form_MouseUp(2, 130, 100);  // the right button's release doesn't end the drag
  f.Form_MouseUp(4, 130, 100);
  EXPECT_TRUE(f.MoverForm);
  EXPECT_EQ(f.cursor().shape(), Qt::SizeAllCursor);
  f.Form_MouseMove(1, 130, 100);  // left alone again: the drag goes on
  EXPECT_EQ(f.pos(), QPoint(97, 102));
  f.Form_MouseUp(1, 0, 0);
  f.Form_MouseMove(1, 200, 100);  // no drag after the release
  EXPECT_EQ(f.pos(), QPoint(97, 102));
  EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowTest, APressDuringADragKeepsTheFirstGrabPoint) {
  Form1& f = makeForm(Shown::Exposed);
  f.Form_MouseDown(1, 100, 100);
  f.Form_MouseDown(1, 130, 100);  // a second left press before any release
  f.Form_MouseDown(2, 10, 10);
  f.mpop->close();
  EXPECT_EQ(Module1::InicioX, 100.f);
  EXPECT_EQ(Module1::InicioY, 100.f);
  f.Form_MouseMove(1, 130, 100);
  EXPECT_EQ(f.pos(), QPoint(97, 102));
}

// A drag through the window's own mouse events, with the pointer resting.
TEST_F(WindowTest, DragWithRealMouseEvents) {
  Form1& f = makeForm(Shown::Exposed);
  QTest::mousePress(&f, Qt::LeftButton, {}, QPoint(60, 200));
  QMouseEvent move(QEvent::MouseMove, QPointF(90, 200), f.mapToGlobal(QPointF(90, 200)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&f, &move);
  EXPECT_EQ(f.pos(), QPoint(97, 102));
  EXPECT_EQ(f.cursor().shape(), Qt::SizeAllCursor);
  QTest::mouseRelease(&f, Qt::LeftButton, {}, QPoint(71, 200));
  EXPECT_FALSE(f.MoverForm);
  EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
}

// ---- Menus and window commands ----

TEST_F(WindowTest, MenusHoldTheirItemsShortcutsAndCheckMark) {
  Form1& f = makeForm();
  struct Item {
    const char* caption;  // "-" for a separator
    QKeySequence shortcut;
  };
  const auto check = [](QMenu* menu, const char* title, std::initializer_list<Item> items) {
    EXPECT_EQ(menu->title(), title);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(items.size())) << title;
    int i = 0;
    for (const Item& it : items) {
      QAction* a = actions.at(i++);
      if (std::string(it.caption) == "-") {
        EXPECT_TRUE(a->isSeparator()) << title << " item " << i;
        continue;
      }
      EXPECT_EQ(a->text(), it.caption);
      EXPECT_EQ(a->shortcut(), it.shortcut) << it.caption;
    }
  };
  check(f.madd, "Add",
        {{"Archivo", QKeySequence(Qt::CTRL | Qt::Key_A)}, {"Directorio", QKeySequence(Qt::CTRL | Qt::Key_D)}});
  check(f.mpop, "Pop",
        {{"Minimizar", QKeySequence(Qt::CTRL | Qt::Key_W)},
         {"-", {}},
         {"Buscar", QKeySequence(Qt::CTRL | Qt::Key_B)},
         {"-", {}},
         {"Acercade Vinelo's VEvuzuz", QKeySequence(Qt::CTRL | Qt::Key_Y)},
         {"-", {}},
         {"Siempre visible", {}}});
  EXPECT_EQ(f.madd->actions().at(0), f.mfile);
  EXPECT_EQ(f.mpop->actions().at(6), f.montop);
  EXPECT_TRUE(f.montop->isCheckable());
  EXPECT_FALSE(f.montop->isChecked());
}

// The shortcuts act while the main window is active, also with the focus in
// the list, whose own Ctrl+A (select all) must not take the key.
TEST_F(WindowTest, ShortcutsReachTheirItemsFromTheFocusedList) {
  Form1& f = makeForm(Shown::Exposed);
  f.List1->AddItems({"/a/uno.mp3", "/a/dos.mp3"});
  f.List1->setListIndex(1);
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.List1->setFocus();
  ASSERT_TRUE(f.List1->hasFocus());
  struct Key {
    Qt::Key key;
    QAction* item;
  };
  for (const Key& k : {Key{Qt::Key_A, f.mfile}, Key{Qt::Key_D, f.mdirectory}, Key{Qt::Key_W, f.mminimize},
                       Key{Qt::Key_B, f.msearch}, Key{Qt::Key_Y, f.mabout}}) {
    QObject::disconnect(k.item, &QAction::triggered, &f, nullptr);  // count the command, don't run it
    QSignalSpy fired(k.item, &QAction::triggered);
    QTest::keyClick(f.List1, k.key, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 1) << k.item->text().toStdString();
  }
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(f.List1->selectionModel()->selectedIndexes().size(), 1);
}

TEST_F(WindowTest, AlwaysOnTopSwitchesWithItsCheckMarkInPlace) {
  Form1& f = makeForm(Shown::Exposed);
  for (const bool checked : {true, false, true, false}) {
    f.montop->trigger();  // as the menu does
    EXPECT_EQ(f.montop->isChecked(), checked);
    EXPECT_EQ(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint), checked);
    EXPECT_EQ(f.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), checked);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), QPoint(78, 102));
    EXPECT_EQ(f.size(), QSize(687, 414));
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::FramelessWindowHint));
  }
  f.montop_Click();  // the handler itself switches the mark too
  EXPECT_TRUE(f.montop->isChecked());
  EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(WindowTest, MinimiseMinimisesTheMainWindow) {
  Form1& f = makeForm(Shown::Exposed);
  f.mminimize->trigger();
  EXPECT_TRUE(f.windowState().testFlag(Qt::WindowMinimized));
}

// The about and search windows open without blocking the main window, stay
// above other windows whatever always-on-top says, and a second opening only
// raises the window that is open.
TEST_F(WindowTest, AboutAndSearchOpenOnceAboveOtherWindows) {
  Form1& f = makeForm(Shown::Exposed);
  f.montop->trigger();
  f.montop->trigger();  // main window back to normal placement
  f.mabout->trigger();
  ASSERT_TRUE(f.form3);
  Form3* about = f.form3;
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(about->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(about->testAttribute(Qt::WA_DeleteOnClose));
  for (int i = 0; i < 5; ++i) about->Bajadita_Timer();
  f.mabout->trigger();
  EXPECT_EQ(f.form3, about);
  EXPECT_EQ(about->Altura, 20);
  EXPECT_TRUE(about->Bajadita.enabled());

  f.msearch->trigger();
  ASSERT_TRUE(f.form4);
  Form4* search = f.form4;
  EXPECT_TRUE(search->isVisible());
  EXPECT_TRUE(search->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  f.msearch->trigger();
  EXPECT_EQ(f.form4, search);
}
