// The player on a Wayland compositor: weston on its X11 back end, inside a
// virtual X display of the test's own, and the real program on Qt's Wayland
// platform. Input is real: xdotool works the X server's pointer, which weston
// passes on to its clients. The eyes are screenshots of the X screen,
// which shows weston's output: its desktop in one flat colour and the
// program's windows over it.
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLoggingCategory>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

#include "platform/Windows.h"
#include "support/Desktop.h"
#include "support/TestApp.h"
#include "windows/AboutBox.h"
#include "windows/ImportWindow.h"
#include "windows/SearchWindow.h"
#include "windows/main/MainWindow.h"

// Qt's notes about requests a compositor refused are dropped while a
// QuietRefusals lives; every other message, and the same note after it,
// still reaches the handler.
TEST(QuietRefusals, DropsOnlyTheWindowSystemsNotesWhileItLives) {
  static QStringList seen;
  seen.clear();
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { seen << m; });
  const QLoggingCategory wayland("qt.qpa.wayland"), other("vv.test");
  {
    const platform::QuietRefusals quiet;
    {
      const platform::QuietRefusals nested;
      qCWarning(wayland) << "nested";
    }
    qCWarning(wayland) << "refused";
    qCWarning(other) << "kept";
    const platform::QuietRefusals inactive(false);
    qCWarning(wayland) << "refused too";
  }
  qCWarning(wayland) << "after";
  qInstallMessageHandler(before);
  EXPECT_EQ(seen, QStringList({QStringLiteral("kept"), QStringLiteral("after")}));
}

namespace {

const QRgb kDesktop = qRgb(255, 0, 255);  // weston's background: a colour no window here uses
constexpr QSize kScreen(1024, 768);
// The pointer rests in the bottom-right corner while the screen is looked
// at; weston draws it there, so that corner is left out of comparisons.
constexpr QPoint kRest(kScreen.width() - 1, kScreen.height() - 1);
const QRect kPointerBox(kScreen.width() - 24, kScreen.height() - 24, 24, 24);

// weston on its X11 back end, one output covering the X screen, with a
// runtime folder (mode 0700) and socket of its own.
class Weston {
 public:
  explicit Weston(const XDisplay& x) {
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty()) {
      error_ = QStringLiteral("weston is not installed");
      return;
    }
    if (!runtime_.isValid() ||
        !QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
      error_ = QStringLiteral("no runtime folder");
      return;
    }
    QFile ini(runtime_.filePath(QStringLiteral("weston.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
      error_ = QStringLiteral("no configuration file");
      return;
    }
    ini.write(
        QByteArrayLiteral("[core]\nidle-time=0\n"
                          "[shell]\nbackground-color=0xffff00ff\npanel-position=none\nlocking=false\n"
                          "animation=none\nclose-animation=none\nstartup-animation=none\n"
                          "focus-animation=none\n"));
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(weston, {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--socket=") + socket(),
                           QStringLiteral("--config=") + ini.fileName(), QStringLiteral("--use-pixman"),
                           QStringLiteral("--width=%1").arg(kScreen.width()),
                           QStringLiteral("--height=%1").arg(kScreen.height())});
    if (!server_.waitForStarted(5000)) {
      error_ = QStringLiteral("weston did not run");
      return;
    }
    // Up once its desktop is drawn.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && server_.state() == QProcess::Running) {
      const QImage shot = x.screenshot();
      if (!shot.isNull() && shot.pixel(kScreen.width() / 4, kScreen.height() / 4) == kDesktop) {
        up_ = true;
        // weston moves its pointer by the X pointer's steps, from wherever it
        // starts; in the top-left corner both stand still at the same place.
        x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        return;
      }
      server_.waitForFinished(200);
    }
    error_ = QStringLiteral("weston did not come up: ") + QString::fromLocal8Bit(server_.readAll().right(2000));
  }

  ~Weston() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
      server_.waitForFinished(1000);
    }
  }

  bool ok() const { return up_; }
  QString error() const { return error_; }
  QString socket() const { return QStringLiteral("vv-wayland"); }
  QString runtimeDir() const { return runtime_.path(); }

 private:
  QTemporaryDir runtime_;
  QProcess server_;
  bool up_ = false;
  QString error_;
};

}  // namespace

// Failures show sizes and boxes as such.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

bool isDesktop(const QImage& shot, QPoint p) { return shot.pixel(p) == kDesktop; }

// The box around everything on the screen that isn't the desktop.
QRect windowsBox(const QImage& shot) {
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (!kPointerBox.contains(x, y) && !isDesktop(shot, {x, y})) box |= QRect(x, y, 1, 1);
  return box;
}

// The frame of the main window's list on the screen: the focus mark, gone
// when another window takes the focus, is no part of that window's shape.
QRegion gListFrame;

// The box around the pixels that differ between two screenshots.
QRect changedBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!kPointerBox.contains(x, y) && !gListFrame.contains(QPoint(x, y)) && a.pixel(x, y) != b.pixel(x, y))
        box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

// Client coordinates of a few places: the body's background, the top-left
// corner of the rectangle (outside the shape), and the see-through ring
// around the time box.
constexpr QPoint kBody(60, 200), kCorner(7, 8), kRing(318, 236);

class OnWeston : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    x = std::make_unique<XDisplay>();
    if (!x->ok()) GTEST_SKIP() << "weston can't start here: Xvfb did not start";
    weston = std::make_unique<Weston>(*x);
    if (!weston->ok()) GTEST_SKIP() << "weston can't start here: " << weston->error().toStdString();
    // The main window's shape, in its own coordinates, from an instance of
    // the same window.
    shape = platform::visibleArea(&makeForm());
  }

  void TearDown() override {
    if (player.state() != QProcess::NotRunning) {
      player.kill();
      player.waitForFinished(3000);
    }
    // Nothing the program did on the compositor said anything on the terminal.
    if (player.isOpen()) {
      EXPECT_EQ(QString::fromLocal8Bit(player.readAllStandardError()), QString());
    }
    FormTest::TearDown();
  }

  // Starts the program on weston and waits until its main window shows;
  // returns where its client area stands on the screen, taking the box of
  // what shows for the box of the shape (`shown` keeps it).
  std::optional<QPoint> startPlayer() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), weston->socket());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), weston->runtimeDir());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.remove(QStringLiteral("DISPLAY"));
    player.setProcessEnvironment(env);
    gListFrame = QRegion();
    player.start(installed.file(QStringLiteral("vevuzuz")), {});
    if (!player.waitForStarted(5000)) return {};
    rest();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      const QRect box = windowsBox(x->screenshot());
      if (!box.isEmpty() && box == shown) {
        const QPoint origin = shown.topLeft() - shape.boundingRect().topLeft();
        const QRect list = form->List1->geometry().translated(origin);
        gListFrame = QRegion(list) - QRegion(list.adjusted(2, 2, -2, -2));
        return origin;
      }
      shown = box;
      QThread::msleep(100);
    }
    return {};
  }

  void pointer(QPoint p, const QStringList& then = {}) const {
    x->run(QStringLiteral("xdotool"),
           QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())} + then);
  }
  void rest() const { pointer(kRest); }
  void click(QPoint p, int button = 1) const { pointer(p, {QStringLiteral("click"), QString::number(button)}); }

  // Chooses `item` from `menu`, opened by a click with `button` at `at`.
  // The menu is found on the screen; its items stand where they do in the
  // same menu here.
  void choose(QMenu* menu, QPoint at, int button, QAction* item) {
    const QImage before = settled();
    click(at, button);
    const QRect shown = changedBox(before, settled());
    ASSERT_EQ(shown.size(), menu->sizeHint()) << "the menu, as laid out here";
    click(shown.topLeft() + menu->actionGeometry(item).center());
  }
  // The same from the window menu, opened by a right press on the body.
  void choose(QPoint origin, QAction* item) { choose(form->mpop, origin + kBody, 3, item); }

  // A screenshot once the screen has stopped changing (the pointer at rest).
  QImage settled() const {
    rest();
    QImage last = x->screenshot();
    for (int i = 0; i < 50; ++i) {
      QThread::msleep(150);
      const QImage now = x->screenshot();
      if (now == last) return now;
      last = now;
    }
    return last;
  }

  // Pixels of the main window's rectangle, its client area at `origin`, that
  // show the desktop inside the shape or the window outside it.
  QStringList shapeMismatches(const QImage& shot, QPoint origin) const {
    QStringList wrong;
    const QRect window(origin, QSize(687, 414));
    for (int y = window.top(); y <= window.bottom(); ++y)
      for (int x = window.left(); x <= window.right(); ++x) {
        if (kPointerBox.contains(x, y) || !shot.rect().contains(x, y)) continue;
        const QPoint local = QPoint(x, y) - origin;
        if (shape.contains(local) == isDesktop(shot, {x, y}))
          wrong << QStringLiteral("%1,%2").arg(local.x()).arg(local.y());
      }
    return wrong;
  }

  std::unique_ptr<XDisplay> x;
  std::unique_ptr<Weston> weston;
  InstalledProgram installed;
  QProcess player;
  QRegion shape;
  QRect shown;
};

TEST_F(OnWeston, TheMainWindowShowsExactlyItsShape) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QPoint origin = *shows;
  EXPECT_EQ(shown.size(), shape.boundingRect().size()) << "the outline of the shape";
  const QImage shot = settled();
  const QStringList wrong = shapeMismatches(shot, origin);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " pixels wrong, the first at "
                               << wrong.mid(0, 10).join(QStringLiteral(" ")).toStdString();
  EXPECT_TRUE(isDesktop(shot, origin + kRing)) << "the ring";
  EXPECT_TRUE(isDesktop(shot, origin + kCorner)) << "the corner";
  EXPECT_EQ(shot.pixel(origin + kBody), qRgb(0, 0, 0)) << "the body's background";
}

// A control that reaches past the shape repaints only inside it: the title
// label, whose bottom rows lie below the bottom bar, changes when the entry it
// names is removed.
TEST_F(OnWeston, ControlsRepaintOnlyInsideTheShape) {
  installed.writeDefaultList({QStringLiteral("/musica/UNO.mp3"), QStringLiteral("/musica/DOS.mp3")});
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QImage before = settled();
  click(*shows + form->Image8->geometry().center());
  const QImage after = settled();
  EXPECT_FALSE(changedBox(before, after).isEmpty()) << "the title changed";
  const QStringList wrong = shapeMismatches(after, *shows);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " pixels wrong, the first at "
                               << wrong.mid(0, 10).join(QStringLiteral(" ")).toStdString();
}

// The shape also limits where the window takes the pointer: right presses
// on the ring and the corner reach the desktop (nothing opens); one on the
// body opens the window menu.
TEST_F(OnWeston, PressesOutsideTheShapeGoToTheDesktop) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QPoint origin = *shows;
  const QImage before = settled();
  for (const QPoint at : {kRing, kCorner}) {
    pointer(origin + at, {QStringLiteral("click"), QStringLiteral("3")});
    EXPECT_EQ(changedBox(before, settled()), QRect()) << at.x() << "," << at.y();
  }
  pointer(origin + kBody, {QStringLiteral("click"), QStringLiteral("3")});
  const QRect menu = changedBox(before, settled());
  EXPECT_FALSE(menu.isEmpty()) << "the window menu opened";
  EXPECT_LE((menu.topLeft() - (origin + kBody)).manhattanLength(), 4) << "at the pointer";
}

// A press and move on the body hands the drag to the compositor, which moves
// the window with the pointer until the release; it keeps its shape. The
// same on a control (a frame) moves nothing.
TEST_F(OnWeston, DraggingTheBodyMovesTheWindow) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QPoint offset(100, 50);
  auto drag = [&](QPoint from) {
    pointer(from, {QStringLiteral("mousedown"), QStringLiteral("1")});
    QThread::msleep(200);
    pointer(from + offset / 2);
    QThread::msleep(100);
    pointer(from + offset, {QStringLiteral("mouseup"), QStringLiteral("1")});
    return settled();
  };
  const QPoint onFrame = form->Frame1->geometry().bottomLeft() + QPoint(6, -6);
  EXPECT_EQ(windowsBox(drag(*shows + onFrame)), shown) << "a drag on a frame";
  const QImage shot = drag(*shows + kBody);
  EXPECT_EQ(windowsBox(shot), shown.translated(offset));
  EXPECT_TRUE(shapeMismatches(shot, *shows + offset).isEmpty());
}

// The about box slides open and the search window unrolls, each chosen from
// the window menu; each grows step by step and ends with its last shape, the
// rectangle 5,0 to 384,284 and 5,5 to 245,120 of the window, yellow in its
// client area, and closes with its button.
TEST_F(OnWeston, SecondaryWindowsEndWithTheirFinalShapes) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QPoint origin = *shows;
  // The same windows here tell where their parts stand.
  form->mabout_Click();
  form->msearch_Click();
  struct Case {
    QAction* item;
    QWidget* window;
    QWidget* close;
    QRect shown;    // the final shape, in the window's coordinates
    QPoint yellow;  // a point of the client area there
  };
  for (const Case& c : {Case{form->mabout, form->form3, form->form3->cmdOK, {5, 0, 379, 284}, {100, 100}},
                        Case{form->msearch, form->form4, form->form4->Image2, {5, 5, 240, 115}, {150, 80}}}) {
    const std::string name = c.window->metaObject()->className();
    const QImage before = settled();
    choose(origin, c.item);
    // The slide takes 72 steps of 50 ms, the unroll 41: on the way the window
    // shows part of its final width or height, in full along the other side.
    bool grew = false;
    QElapsedTimer t;
    t.start();
    for (QRect box; box.size() != c.shown.size() && t.elapsed() < 15000;) {
      box = changedBox(before, x->screenshot());
      grew |= (box.width() == c.shown.width() && box.height() < c.shown.height()) ||
              (box.height() == c.shown.height() && box.width() < c.shown.width());
    }
    EXPECT_TRUE(grew) << name << " opened step by step";
    const QImage after = settled();
    const QRect box = changedBox(before, after);
    EXPECT_EQ(box.size(), c.shown.size()) << name;
    const QPoint corner = box.topLeft() - c.shown.topLeft();  // the window's, on the screen
    EXPECT_EQ(after.pixel(corner + c.yellow), qRgb(255, 255, 0)) << name;
    click(corner + c.close->mapTo(c.window, c.close->rect().center()));
    EXPECT_EQ(changedBox(before, settled()), QRect()) << name << " closed";
  }
}

// The directory import window, chosen from the open button's menu, shows
// only its shape (two rounded rectangles): around it, what was there before
// stays as it was.
TEST_F(OnWeston, TheDirectoryWindowShowsOnlyItsShape) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  form->mdirectory_Click();
  ASSERT_TRUE(form->form2);
  const QRegion shape2 = platform::visibleArea(form->form2);
  const QImage before = settled();
  choose(form->madd, *shows + form->Image1->geometry().center(), 1, form->mdirectory);
  const QImage after = settled();
  const QRect box = changedBox(before, after);
  ASSERT_EQ(box.size(), shape2.boundingRect().size());
  const QPoint corner = box.topLeft() - shape2.boundingRect().topLeft();
  int wrong = 0;
  for (int y = 0; y < form->form2->height(); ++y)
    for (int x = 0; x < form->form2->width(); ++x) {
      const QPoint p = corner + QPoint(x, y);
      if (after.rect().contains(p) && !kPointerBox.contains(p) && !shape2.contains({x, y}))
        wrong += after.pixel(p) != before.pixel(p);
    }
  EXPECT_EQ(wrong, 0) << "pixels outside the shape that changed";
}

// Always-on-top, switched on and off from the window menu, and minimise do
// what the compositor allows, without a word on the terminal (TearDown):
// weston keeps no window above the others but does minimise.
TEST_F(OnWeston, WindowCommandsWorkWithinWhatTheCompositorAllows) {
  const std::optional<QPoint> shows = startPlayer();
  ASSERT_TRUE(shows) << "the main window did not show";
  const QPoint origin = *shows;
  const QImage before = settled();
  for (int i = 0; i < 2; ++i) {
    choose(origin, form->montop);
    EXPECT_EQ(changedBox(before, settled()), QRect()) << "the menu closed, the window as it was";
  }
  choose(origin, form->mminimize);
  EXPECT_EQ(windowsBox(settled()), QRect()) << "minimised";
  EXPECT_EQ(player.state(), QProcess::Running);
}
