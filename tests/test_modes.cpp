// Play modes and track advance: the three mode switches with their capture
// timers, the next-track button and the random choice.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

#include "platform/VbTimer.h"
#include "rules/Azar.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {

qint64 g_now = 0;  // the capture timers' clock, in milliseconds

QStringList entries(int n) {
  QStringList l;
  for (int i = 0; i < n; ++i) l << QStringLiteral("/m/t%1.mp3").arg(i);
  return l;
}

QString history(const QStringList& paths) {
  QString h;
  for (const QString& p : paths) h += p + '|';
  return h;
}

}  // namespace

class ModesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    g_now = 1000;
    platform::CaptureTimer::setClock([] { return g_now; });
  }
  Form1& start(const QStringList& list = entries(3)) {
    Form1& f = formWith(list, Shown::Yes);
    f.player().azar.seed(12345, [] { return qint64(777); });
    return f;
  }
  // Lets the capture timers tick.
  static void later() { g_now += 20; }
  QString pix(const QString& file) const { return app->file("Pix/" + file); }

  ModalAnswerer modal;
};

// Each press flips its mode, as long as the capture timer has ticked in
// between: picture, tool tip, flag and timer follow.
TEST_F(ModesTest, EachPressFlipsItsMode) {
  struct Mode {
    const char* name;
    controls::ImageButton* Form1::*button;
    bool player::Flags::*flag;
    platform::CaptureTimer Form1::*timer;
    void (Form1::*press)(int);
    const char* on;
    const char* off;
    const char* onTip;
    const char* offTip;
    bool startsOn;
  };
  const Mode modes[] = {
      {"continuous", &Form1::Image6, &player::Flags::Continuar, &Form1::Timer2, &Form1::Image6_MouseDown, "cont_on.jpg",
       "cont_off.jpg", "Desactivar reproducción continua", "Activar reproducción continua", true},
      {"repeat", &Form1::Image9, &player::Flags::Replay, &Form1::Timer3, &Form1::Image9_MouseDown, "loop_on.jpg",
       "loop_off.jpg", "Desactivar repetición", "Activar repetición", false},
      {"shuffle", &Form1::Image12, &player::Flags::Shuffle, &Form1::Timer4, &Form1::Image12_MouseDown, "shuffle_on.jpg",
       "shuffle_off.jpg", "Desactivar reproducción al azar", "Activar reproducción al azar", false},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    Form1& f = start();
    controls::ImageButton* b = f.*m.button;
    bool on = m.startsOn;
    EXPECT_EQ(f.player().flags().*m.flag, on);
    EXPECT_EQ((f.*m.timer).enabled(), !on);
    for (int press = 0; press < 4; ++press) {
      later();
      (f.*m.press)(1);
      on = !on;
      EXPECT_EQ(f.player().flags().*m.flag, on) << "press " << press;
      EXPECT_EQ(b->picturePath(), pix(on ? m.on : m.off));
      EXPECT_EQ(b->toolTip(), QString::fromUtf8(on ? m.onTip : m.offTip));
      EXPECT_EQ((f.*m.timer).enabled(), !on);  // the timer runs while the mode is off
    }

    // Other buttons do nothing.
    const quint64 shown = b->pictureId();
    later();
    (f.*m.press)(2);
    (f.*m.press)(4);
    EXPECT_EQ(f.player().flags().*m.flag, on);
    EXPECT_EQ(b->pictureId(), shown);
    form.reset();
  }
}

// A press that comes before the capture timer has ticked still compares with
// the older picture: the mode is switched off again, with a fresh picture.
TEST_F(ModesTest, APressBeforeTheCaptureTickSwitchesOffAgain) {
  Form1& f = start();
  f.Image6_MouseDown(1);  // off; Timer2 starts now
  const quint64 firstOff = f.Image6->pictureId();
  f.Image6_MouseDown(1);  // no tick yet
  EXPECT_FALSE(f.player().flags().Continuar);
  EXPECT_NE(f.Image6->pictureId(), firstOff);
  EXPECT_EQ(f.Image6->picturePath(), pix("cont_off.jpg"));
  later();
  f.Image6_MouseDown(1);
  EXPECT_TRUE(f.player().flags().Continuar);

  // Right after start-up the repeat switch has not been captured either.
  Form1& g = start();
  g.Image9_MouseDown(1);
  EXPECT_FALSE(g.player().flags().Replay);
  later();
  g.Image9_MouseDown(1);
  EXPECT_TRUE(g.player().flags().Replay);
}

// The press acts through the button's real mouse press.
TEST_F(ModesTest, ThePressComesFromTheMouse) {
  Form1& f = start();
  later();
  QTest::mousePress(f.Image12, Qt::LeftButton);
  QTest::mouseRelease(f.Image12, Qt::LeftButton);
  EXPECT_TRUE(f.player().flags().Shuffle);
  EXPECT_EQ(f.Image12->picturePath(), pix("shuffle_on.jpg"));
}

TEST_F(ModesTest, WhichPressesEmptyTheHistory) {
  Form1& f = start();
  const QString h = history(entries(2));
  struct Step {
    void (Form1::*press)(int);
    bool empties;
  };
  const Step steps[] = {
      {&Form1::Image9_MouseDown, true},    // repeat on
      {&Form1::Image9_MouseDown, true},    // repeat off
      {&Form1::Image12_MouseDown, true},   // shuffle on
      {&Form1::Image12_MouseDown, false},  // shuffle off
      {&Form1::Image6_MouseDown, false},   // continuous off
      {&Form1::Image6_MouseDown, false},   // continuous on
  };
  int i = 0;
  for (const Step& s : steps) {
    f.player().history() = rules::PlayedHistory(h);
    later();
    (f.*s.press)(1);
    EXPECT_EQ(f.player().history().isEmpty(), s.empties) << "step " << i++;
  }
}

// The next-track button, with shuffle off: the next entry with wrap-around,
// played only when something plays.
TEST_F(ModesTest, NextTrack) {
  struct Case {
    int selected;
    bool playing;
    int next;
  };
  const Case cases[] = {{0, false, 1}, {2, false, 0}, {-1, false, 0}, {1, true, 2}, {2, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.selected << (c.playing ? " playing" : ""));
    Module1::reset();
    Form1& f = start();
    if (c.playing) {
      f.List1->setListIndex(c.selected);
      f.List1_DblClick();
    }
    f.List1->setListIndex(c.selected);
    engine->log.clear();
    QTest::mouseClick(f.Command2, Qt::LeftButton);
    EXPECT_EQ(f.List1->ListIndex(), c.next);
    EXPECT_EQ(f.player().currentFile(), f.List1->List(c.next));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("T%1").arg(c.next));
    if (c.playing) {
      EXPECT_EQ(engine->fileName(), f.List1->List(c.next));
      EXPECT_EQ(engine->currentPosition(), 0);
      EXPECT_TRUE(f.player().flags().Playing);
    } else {
      EXPECT_TRUE(engine->log.isEmpty());
    }
    form.reset();
  }
}

TEST_F(ModesTest, NextTrackWithShuffleOrAnEmptyList) {
  Form1& f = start();
  f.player().setMode(player::Mode::Shuffle, true);
  f.List1->setListIndex(1);
  engine->log.clear();
  f.irSiguiente();  // nothing plays: nothing changes
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_TRUE(engine->log.isEmpty());

  f.List1_DblClick();
  engine->log.clear();
  f.irSiguiente();  // playing: a random entry not played yet
  const QStringList opened = engine->log.filter("open:");
  ASSERT_EQ(opened.size(), 1);
  EXPECT_NE(opened[0], "open:" + f.List1->List(1));
  EXPECT_TRUE(f.player().flags().Playing);
  EXPECT_FALSE(f.player().flags().SigPlay);

  Form1& g = start({});
  g.irSiguiente();
  EXPECT_EQ(g.List1->ListIndex(), -1);
}

// alAzar chooses an entry the history lacks, ignores the history with repeat
// on, plays a just-emptied history's choice whatever it is, and ends the
// round when everything has been played.
TEST_F(ModesTest, TheRandomChoice) {
  const QStringList list = entries(4);
  struct Case {
    const char* what;
    QStringList played;
    bool replay;
    bool sigPlay;
    enum { Unplayed, Any, AllPlayed, Stays } outcome;
  };
  const Case cases[] = {
      {"some played", {list[0], list[2]}, false, true, Case::Unplayed},
      {"history just emptied", {}, false, true, Case::Any},
      {"repeat: history not consulted", list, true, true, Case::Any},
      {"all played", list, false, true, Case::AllPlayed},
      {"all played, another order", {list[3], list[1], list[0], list[2]}, false, true, Case::AllPlayed},
      {"not asked to play", {list[0]}, false, false, Case::Stays},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::reset();
    Form1& f = start(list);
    f.player().setMode(player::Mode::Shuffle, true);
    f.player().setMode(player::Mode::Replay, c.replay);
    f.player().trackEnded();  // a track has ended: its successor is due
    f.player().history() = rules::PlayedHistory(history(c.played));
    f.TiempO->setText("12:34");
    f.Timer5.setEnabled(true);
    engine->log.clear();

    if (c.sigPlay)
      f.player().askShuffle();
    else
      f.alAzar();

    const QStringList opened = engine->log.filter("open:");
    switch (c.outcome) {
      case Case::Unplayed:
        ASSERT_EQ(opened.size(), 1);
        EXPECT_FALSE(c.played.contains(engine->fileName()));
        EXPECT_EQ(engine->fileName(), f.List1->Text());
        EXPECT_FALSE(f.player().flags().SeDetuvo);
        break;
      case Case::Any:
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(engine->fileName(), f.List1->Text());
        EXPECT_TRUE(f.player().flags().Playing);
        break;
      case Case::AllPlayed:
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(f.player().flags().Playing);
        EXPECT_EQ(f.TiempO->text(), "00:00");
        EXPECT_FALSE(f.Timer5.enabled());
        EXPECT_EQ(f.player().currentFile(), f.List1->Text());
        EXPECT_EQ(f.Label1->text(), QFileInfo(f.List1->Text()).completeBaseName().toUpper());
        EXPECT_EQ(f.player().history().text(), history(c.played));
        EXPECT_TRUE(f.player().flags().SeDetuvo);
        break;
      case Case::Stays:
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_NE(f.List1->Text(), list[0]);  // an unplayed entry is selected
        EXPECT_EQ(f.TiempO->text(), "12:34");
        break;
    }
    form.reset();
  }
}

// States in which no attempt could succeed end the choice instead of
// looping: the round ends as all played, or nothing happens at all.
TEST_F(ModesTest, TheRandomChoiceAlwaysReturns) {
  struct Case {
    const char* what;
    QStringList list;
    QStringList played;
    int selected;
    bool plays;
  };
  const Case cases[] = {
      {"empty list", {}, {"/m/x.mp3"}, -1, false},
      {"one path listed twice", {"/m/a.mp3", "/m/a.mp3", "/m/b.mp3"}, {"/m/a.mp3", "/m/b.mp3"}, 0, false},
      {"the history keeps a removed path", {"/m/a.mp3", "/m/b.mp3"}, {"/m/a.mp3", "/m/c.mp3", "/m/b.mp3"}, 1, false},
      {"one entry, played", {"/m/a.mp3"}, {"/m/a.mp3"}, 0, false},
      // The counts decide "all played": one foreign path is as good as one entry.
      {"one entry, one other path played", {"/m/a.mp3"}, {"/m/z.mp3"}, 0, false},
      {"one entry, not played", {"/m/a.mp3"}, {"/m/z.mp3", "/m/y.mp3"}, 0, true},
      {"one entry, none selected", {"/m/a.mp3"}, {"/m/z.mp3", "/m/y.mp3"}, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::reset();
    Form1& f = start(c.list);
    f.List1->setListIndex(c.selected);
    f.player().setMode(player::Mode::Shuffle, true);
    f.player().trackEnded();
    f.player().history() = rules::PlayedHistory(history(c.played));
    engine->log.clear();
    f.player().askShuffle();
    EXPECT_EQ(engine->log.filter("open:").size(), c.plays ? 1 : 0);
    if (c.list.size() == 1) {
      EXPECT_EQ(f.List1->ListIndex(), 0);
    }
    form.reset();
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// With the clock standing still, each attempt's re-seed must still give new
// draws: one entry of eight is left, and alAzar finds it.
TEST_F(ModesTest, AttemptsWithinOneClockTickDiffer) {
  const QStringList list = entries(8);
  Form1& f = start(list);
  f.player().azar.seed(99, [] { return qint64(5); });
  f.player().setMode(player::Mode::Shuffle, true);
  f.player().trackEnded();
  QStringList played = list;
  played.removeAt(5);
  f.player().history() = rules::PlayedHistory(history(played));
  f.player().askShuffle();
  EXPECT_EQ(engine->fileName(), list[5]);

  rules::Azar a;
  a.seed(1, [] { return qint64(42); });
  a.Randomize();
  const double first = a.Rnd();
  a.Randomize();
  EXPECT_NE(a.Rnd(), first);
}

TEST_F(ModesTest, AShuffleIsReproducibleWithAFixedSeed) {
  auto order = [this] {
    Module1::reset();
    Form1& f = start(entries(6));
    f.player().azar.seed(2024, [] { return qint64(3); });
    f.player().setMode(player::Mode::Shuffle, true);
    QStringList seen;
    for (int n = 0; n < 6; ++n) {
      f.player().trackEnded();
      f.player().askShuffle();
      seen << engine->fileName();
    }
    form.reset();
    return seen;
  };
  const QStringList first = order();
  EXPECT_EQ(first, order());
  // Each entry once: the round visits them all.
  EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), 6);
}

// x = (1 - u1) + N * u2 - 1 over (-1, N), halves to the even neighbour; -1
// and N are rejected by the caller.
TEST_F(ModesTest, TheAttemptsIndex) {
  struct Case {
    double u1;
    int n;
    double u2;
    long long k;
  };
  const Case cases[] = {
      {0.5, 5, 0.2, 0},      // 0.5 -> 0
      {0.5, 5, 0.0, 0},      // -0.5 -> 0
      {0.5, 4, 0.75, 2},     // 2.5 -> 2
      {0.5, 5, 0.4, 2},      // 1.5 -> 2
      {0.25, 4, 0.9375, 4},  // 3.5 -> 4, past the last entry
      {0.75, 4, 0.0, -1},    // -0.75 -> -1
      {0.0, 1, 0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::azarIndex(c.u1, c.n, c.u2), c.k) << c.u1 << " " << c.u2;
}

// Over many choices among five entries, the first and the last come about
// 7/8 as often as each inner one.
TEST_F(ModesTest, TheEndEntriesComeSevenEighthsAsOften) {
  Form1& f = start(entries(5));
  f.player().azar.seed(31337, {});
  f.player().setMode(player::Mode::Shuffle, true);
  f.player().setMode(player::Mode::Replay, true);  // every choice plays, the history aside
  std::map<int, int> count;
  const int draws = 20000;
  for (int n = 0; n < draws; ++n) {
    f.alAzar();
    ++count[f.List1->ListIndex()];
  }
  ASSERT_EQ(count.size(), 5u);
  const double ends = (count[0] + count[4]) / 2.0;
  const double inner = (count[1] + count[2] + count[3]) / 3.0;
  EXPECT_NEAR(ends / inner, 7.0 / 8.0, 0.04);
}
