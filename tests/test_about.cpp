// The about box: its look, its slide open and its one command.
#include <QFontInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/Windows.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/AboutBox.h"
#include "windows/main/MainWindow.h"

namespace {

// Deletes the windows that closed (they unload through a deferred delete).
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class AboutTest : public FormTest {
 protected:
  // Writes Pix/icono.ico as a 32 x 32 picture of one colour.
  void writeIcon(const QColor& color) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(color);
    QImageWriter w(app->file("Pix/icono.ico"), "ico");
    ASSERT_TRUE(w.write(img)) << w.errorString().toStdString();
  }

  Form3& openAbout() {
    Form1& f = form ? *form : makeForm();
    f.mabout_Click();
    EXPECT_TRUE(f.form3);
    return *f.form3;
  }
};

TEST_F(AboutTest, LooksAsDesigned) {
  writeIcon(Qt::red);
  Form3& a = openAbout();
  EXPECT_EQ(a.windowTitle(), "Acercade Vinelo's VEvuzuz");
  EXPECT_TRUE(a.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(a.testAttribute(Qt::WA_DeleteOnClose));
  // Client area 384 x 262 at 214, 158 on the screen, inside the drawn frame.
  EXPECT_EQ(a.client->size(), QSize(384, 262));
  EXPECT_EQ(a.mapToGlobal(a.client->pos()), QPoint(214, 158));
  EXPECT_EQ(a.client->palette().color(QPalette::Window), QColor(255, 255, 0));
  EXPECT_TRUE(a.client->autoFillBackground());

  struct Text {
    QLabel* label;
    const char* text;
    QColor color;
    QRect geometry;
  };
  for (const Text& t : {Text{a.lblTitle, "Vinelo's VEvuzuz", QColor(255, 0, 0), QRect(63, 8, 259, 32)},
                        Text{a.lblVersion, "5.0", QColor(0, 0, 255), QRect(QPoint(176, 40), a.lblVersion->sizeHint())},
                        Text{a.Label1, nullptr, QColor(0, 0, 0), QRect(63, 80, 259, 32)}}) {
    if (t.text) {
      EXPECT_EQ(t.label->text(), t.text);
    }
    EXPECT_EQ(t.label->parentWidget(), a.client);
    EXPECT_EQ(t.label->geometry(), t.geometry) << t.label->text().toStdString();
    EXPECT_EQ(t.label->palette().color(QPalette::WindowText), t.color) << t.label->text().toStdString();
    // The face the design's Arial is drawn in here.
    EXPECT_EQ(QFontInfo(t.label->font()).family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    EXPECT_EQ(t.label->font().pixelSize(), 24);  // 18 points at 96 dots per inch
    EXPECT_TRUE(t.label->font().bold());
    EXPECT_FALSE(t.label->autoFillBackground());
    // One line that fits its box.
    EXPECT_LE(t.label->fontMetrics().horizontalAdvance(t.label->text()), t.label->width())
        << t.label->text().toStdString();
  }
  EXPECT_FALSE(a.Label1->text().isEmpty());
  EXPECT_TRUE(a.lblTitle->alignment().testFlag(Qt::AlignHCenter));
  EXPECT_TRUE(a.Label1->alignment().testFlag(Qt::AlignHCenter));

  EXPECT_EQ(a.cmdOK->text(), "Acept&ar");
  EXPECT_EQ(a.cmdOK->geometry(), QRect(152, 208, 79, 37));
  EXPECT_TRUE(a.cmdOK->isDefault());

  EXPECT_TRUE(a.picIcon->isVisibleTo(&a));
  EXPECT_EQ(a.picIcon->geometry(), QRect(158, 128, 32, 32));
  EXPECT_EQ(a.picIcon->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));

  const QLine lines[6] = {{8, 120, 376, 120}, {8, 72, 376, 72},   {8, 256, 8, 8},
                          {376, 256, 8, 256}, {376, 8, 376, 256}, {8, 8, 376, 8}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.Line1[i], lines[i]) << "Line1(" << i << ")";
  // The lines are painted green, 3 pixels wide, on the client area.
  const QImage shot = a.client->grab().toImage();
  for (const QPoint p :
       {QPoint(8, 7), QPoint(8, 9), QPoint(200, 72), QPoint(376, 150), QPoint(200, 120), QPoint(300, 256)})
    EXPECT_EQ(shot.pixelColor(p), QColor(0, 255, 0)) << p.x() << ", " << p.y();
  for (const QPoint p : {QPoint(30, 66), QPoint(30, 115), QPoint(372, 200)})
    EXPECT_EQ(shot.pixelColor(p), QColor(255, 255, 0)) << p.x() << ", " << p.y();
}

// Load: nothing of the box shows; each tick shows the rows above Altura from
// x 5 to 384, then adds 4; the 72nd tick shows 284 rows and ends the slide.
TEST_F(AboutTest, SlidesOpenIn72Ticks) {
  Form3& a = openAbout();
  EXPECT_TRUE(a.isVisible());
  EXPECT_EQ(a.Altura, 0);
  EXPECT_TRUE(a.Bajadita.enabled());
  EXPECT_EQ(a.Bajadita.interval(), 50);
  EXPECT_TRUE(platform::visibleArea(&a).isEmpty());
  for (int tick = 1; tick <= 72; ++tick) {
    EXPECT_TRUE(a.Bajadita.enabled()) << "before tick " << tick;
    a.Bajadita_Timer();
    ASSERT_EQ(a.Altura, 4 * tick);
    const QRegion shown = platform::visibleArea(&a);
    if (tick == 1) {
      EXPECT_TRUE(shown.isEmpty());
    } else {
      EXPECT_TRUE((shown ^ QRegion(5, 0, 379, 4 * (tick - 1))).isEmpty()) << "tick " << tick;
    }
  }
  EXPECT_FALSE(a.Bajadita.enabled());
  EXPECT_EQ(a.Altura, 288);
  const QRegion last = platform::visibleArea(&a);
  EXPECT_EQ(last.boundingRect(), QRect(5, 0, 379, 284));
  struct Sample {
    int x, y;
    bool shown;
  };
  for (const Sample& s : {Sample{5, 0, true}, Sample{4, 100, false}, Sample{383, 283, true}, Sample{384, 100, false},
                          Sample{100, 284, false}, Sample{2, 2, false}}) {
    EXPECT_EQ(last.contains(QPoint(s.x, s.y)), s.shown) << s.x << ", " << s.y;
  }
  // The client area's bottom row is the last one shown.
  EXPECT_EQ(a.client->geometry().bottom(), 283);
}

// The slide runs by itself on its timer.
TEST_F(AboutTest, TheTimerDrivesTheSlide) {
  Form3& a = openAbout();
  EXPECT_TRUE(waitUntil([&] { return a.Altura >= 12; }, 10000));
  EXPECT_FALSE(platform::visibleArea(&a).isEmpty());
}

TEST_F(AboutTest, AMissingOrBrokenIconDoesNotStopTheSlide) {
  for (const char* content : {static_cast<const char*>(nullptr), "not an icon"}) {
    if (content)
      app->write("Pix/icono.ico", content);
    else
      QFile::remove(app->file("Pix/icono.ico"));
    Form3& a = openAbout();
    EXPECT_FALSE(a.picIcon->isVisibleTo(&a));
    EXPECT_TRUE(a.Bajadita.enabled());
    for (int i = 0; i < 72; ++i) a.Bajadita_Timer();
    EXPECT_EQ(platform::visibleArea(&a).boundingRect(), QRect(5, 0, 379, 284));
    a.cmdOK->click();
    flushDeletes();
  }
}

// cmdOK unloads the box, also in the middle of the slide; the next opening
// loads it afresh and slides from nothing again.
TEST_F(AboutTest, OkClosesAndTheNextOpeningSlidesAgain) {
  Form3& a = openAbout();
  for (int i = 0; i < 10; ++i) a.Bajadita_Timer();
  QPointer<Form3> first(&a);
  a.cmdOK->click();
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(first->Bajadita.enabled());
  flushDeletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(form->form3.isNull());

  Form3& again = openAbout();
  EXPECT_EQ(again.Altura, 0);
  EXPECT_TRUE(again.Bajadita.enabled());
  EXPECT_TRUE(platform::visibleArea(&again).isEmpty());
  again.Bajadita_Timer();
  again.Bajadita_Timer();
  EXPECT_EQ(platform::visibleArea(&again).boundingRect(), QRect(5, 0, 379, 4));
}

// Keys while the box has the focus: Enter and Return press the default
// button, Alt+A its access key; Escape is not handled by the box.
TEST_F(AboutTest, KeysThatCloseTheBox) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
  };
  const Key keys[] = {{Qt::Key_Return, {}, true},
                      {Qt::Key_Enter, Qt::KeypadModifier, true},
                      {Qt::Key_A, Qt::AltModifier, true},
                      {Qt::Key_Escape, {}, false}};
  for (const Key& k : keys) {
    Form3& a = openAbout();
    for (int i = 0; i < 72; ++i) a.Bajadita_Timer();
    a.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    QPointer<Form3> box(&a);
    QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
    // The access key clicks the button the way the mouse would, a moment later.
    const bool closed = waitUntil(
        [&] {
          flushDeletes();
          return box.isNull();
        },
        500);
    EXPECT_EQ(closed, k.closes) << QKeySequence(k.key | k.modifiers).toString().toStdString();
    if (box) box->close();
    flushDeletes();
  }
}

// The box never blocks the main window: the main window's commands go on
// while it slides.
TEST_F(AboutTest, TheMainWindowStaysUsable) {
  Form1& f = makeForm();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.mabout_Click();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(f.form3->isModal());
  f.montop->trigger();
  EXPECT_TRUE(f.montop->isChecked());
  EXPECT_TRUE(f.form3->Bajadita.enabled());
}
