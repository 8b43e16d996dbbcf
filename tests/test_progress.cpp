// Progress, end of track and the time display: the ticks of Timer1 and
// Timer6 on an engine whose clock the test moves.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <utility>

#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "support/core/Wait.h"
#include "windows/main/MainWindow.h"

namespace {

const QStringList kList = {"/m/A.mp3", "/m/B.mp3", "/m/C.mp3"};

}  // namespace

class ProgressTest : public FormTest {
 protected:
  ProgressTest() { shown = Shown::Yes; }
  // Plays entry `i` as a double-click would, `seconds` long.
  void playEntry(Form1& f, int i, double seconds = 100) {
    engine->durations[f.List1->List(i)] = seconds;
    f.List1->setListIndex(i);
    f.List1_DblClick();
  }

  ModalAnswerer modal;
};

// What follows the end of a track, by the play modes. "Reached alAzar"
// shows as SigPlay, which the sequence sets right before it calls alAzar.
// The window stops as soon as the rounded position reaches the rounded
// duration; what follows starts once the engine has played the track to its
// last sample. Rows with `heard` false tick while the last 0.4 s still
// sounds, and the user may act in between.
TEST_F(ProgressTest, WhatFollowsTheEndOfATrack) {
  enum class Next { Nothing, Stopped, Entry, UnplayedAtRandom, AnyAtRandom };
  enum class Between { Nothing, Stop, Pause, Clear, Remove, DoubleClick };
  struct Row {
    bool continuar, shuffle, replay;
    int selected;  // -2: the list is emptied while the track plays
    Next next;
    int entry;  // for Next::Entry
    bool reachesAlAzar;
    bool heard = true;  // the tick comes after the last sample was heard
    Between between = Between::Nothing;
  };
  const Row rows[] = {
      {true, false, false, 0, Next::Entry, 1, true},      // not the last: the next one
      {true, false, true, 1, Next::Entry, 2, true},       //
      {true, false, true, 2, Next::Entry, 0, true},       // the last, repeat: entry 0
      {true, false, false, 2, Next::Nothing, -1, false},  // the last, no repeat: stays stopped
      {true, false, false, -2, Next::Nothing, -1, true},  // no entries
      {true, false, true, -2, Next::Nothing, -1, true},   //
      {true, true, false, 0, Next::UnplayedAtRandom, -1, true},
      {true, true, true, 2, Next::AnyAtRandom, -1, true},   // repeat: the history is not consulted
      {false, false, true, 1, Next::Entry, 1, true},        // the same entry again
      {false, true, true, 1, Next::AnyAtRandom, -1, true},  // the same again, then a random choice
      {false, false, false, 1, Next::Nothing, -1, true},
      {false, true, false, 1, Next::UnplayedAtRandom, -1, true},
      // The end still sounding at the tick: the next entry waits for it.
      {true, false, false, 0, Next::Entry, 1, true, false},
      {true, false, true, 2, Next::Entry, 0, true, false},
      {false, false, true, 1, Next::Entry, 1, true, false},
      {true, true, false, 0, Next::UnplayedAtRandom, -1, true, false},
      {true, false, false, 2, Next::Nothing, -1, false, false},
      // The user in between, as on a stopped player.
      {true, false, false, 0, Next::Entry, 1, true, false, Between::Pause},  // pause does nothing
      {true, false, false, 0, Next::Stopped, -1, false, false, Between::Stop},
      {true, true, false, 0, Next::Stopped, -1, false, false, Between::Clear},
      {true, false, false, 0, Next::Stopped, -1, false, false, Between::Remove},
      {true, false, false, 0, Next::Entry, 2, false, false, Between::DoubleClick},  // entry 2, and only it
  };
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << i++);
    Module1::reset();
    Form1& f = formWith(kList);
    f.player().azar.seed(7 + i, [] { return qint64(1); });
    // The wait for the track's last sample looks again when the test says.
    bool lookDue = false;
    f.player().setTrackOutClock([&](int) { lookDue = true; });
    f.player().setMode(player::Mode::Continuar, r.continuar);
    f.player().setMode(player::Mode::Replay, r.replay);
    playEntry(f, r.selected < 0 ? 0 : r.selected);
    const QString ended = engine->fileName();
    if (r.selected == -2) f.List1->Clear();
    f.player().setMode(player::Mode::Shuffle, r.shuffle);  // shuffle's own press would empty the history
    const QString history = f.player().history().text();
    engine->log.clear();

    engine->advance(r.heard ? 100 : 99.6);
    f.Timer1_Timer();
    if (!r.heard) {
      // The window shows the end; nothing has started yet.
      EXPECT_FALSE(f.player().flags().Playing);
      EXPECT_TRUE(f.player().flags().Paro);
      EXPECT_TRUE(f.player().flags().SeDetuvo);
      EXPECT_FALSE(f.player().flags().SigPlay);
      EXPECT_TRUE(engine->log.filter("open:").isEmpty());
      switch (r.between) {
        case Between::Nothing: break;
        case Between::Stop: f.Image4_MouseUp(1); break;
        case Between::Pause: f.Image3_MouseUp(1); break;
        case Between::Clear: f.Image7_MouseUp(1); break;
        case Between::Remove: f.Image8_MouseUp(1); break;
        case Between::DoubleClick:
          f.List1->setListIndex(2);
          f.List1_DblClick();
          break;
      }
      engine->advance(0.4);  // the last sample is heard
      if (std::exchange(lookDue, false)) f.player().lookAgain();
    }

    EXPECT_EQ(f.player().flags().SigPlay, r.reachesAlAzar);
    const QStringList opened = engine->log.filter("open:");
    switch (r.next) {
      case Next::Nothing:
        EXPECT_TRUE(opened.isEmpty()) << opened.join(' ').toStdString();
        EXPECT_FALSE(f.player().flags().Playing);
        EXPECT_TRUE(f.player().flags().Paro);
        EXPECT_FALSE(f.Timer1.enabled());
        EXPECT_FALSE(f.Timer6.enabled());
        EXPECT_EQ(engine->fileName(), ended);  // the engine plays the track out
        break;
      case Next::Stopped:
        EXPECT_EQ(opened, QStringList{"open:"}) << "only the stop's close";
        EXPECT_FALSE(f.player().flags().Playing);
        EXPECT_EQ(engine->fileName(), QString());
        break;
      case Next::Entry:
        EXPECT_EQ(opened, QStringList{"open:" + kList[r.entry]});
        EXPECT_EQ(f.List1->ListIndex(), r.entry);
        EXPECT_TRUE(f.player().flags().Playing);
        EXPECT_TRUE(f.Timer1.enabled());
        EXPECT_TRUE(f.Timer6.enabled());
        break;
      case Next::UnplayedAtRandom:
        ASSERT_EQ(opened.size(), 1);
        EXPECT_FALSE(history.contains(engine->fileName())) << engine->fileName().toStdString();
        EXPECT_TRUE(f.player().flags().Playing);
        EXPECT_FALSE(f.player().flags().SeDetuvo);
        break;
      case Next::AnyAtRandom:
        EXPECT_FALSE(opened.isEmpty());
        EXPECT_EQ(engine->fileName(), f.List1->Text());
        EXPECT_TRUE(f.player().flags().Playing);
        EXPECT_FALSE(f.player().flags().SeDetuvo);
        break;
    }
    form.reset();
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// The maximum is the duration rounded half to even; the track counts as
// ended once the rounded position reaches it.
TEST_F(ProgressTest, TheTrackEndsWhenTheRoundedPositionReachesTheRoundedDuration) {
  struct Case {
    double duration;
    int maximum;
    double lastRunning;  // a position still short of the end
    double ending;       // the first position that ends it
  };
  const Case cases[] = {
      {200.4, 200, 199.49, 199.5},  // 199.5 rounds up to the even 200
      {2.5, 2, 1.49, 1.5},          // half goes to the even neighbour
      {3.5, 4, 3.49, 3.5},
      {201.5, 202, 201.49, 201.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    Module1::reset();
    Form1& f = formWith(kList);
    f.player().setMode(player::Mode::Continuar, false);
    playEntry(f, 0, c.duration);
    EXPECT_EQ(f.Slider1->maximum(), c.maximum);
    engine->setCurrentPosition(c.lastRunning);
    f.Timer1_Timer();
    EXPECT_TRUE(f.player().flags().Playing);
    EXPECT_EQ(f.Slider1->value(), c.maximum - 1);
    engine->setCurrentPosition(c.ending);
    f.Timer1_Timer();
    EXPECT_FALSE(f.player().flags().Playing);
    EXPECT_TRUE(f.player().flags().SeDetuvo);
    EXPECT_EQ(f.Slider1->value(), 0);
    EXPECT_EQ(f.Image2->picturePath(), app->file("Pix/play_off.jpg"));
    form.reset();
  }
}

TEST_F(ProgressTest, ATrackThatRoundsToNoSecondsEndsAtTheFirstTick) {
  for (double d : {0.0, 0.3, 0.5}) {
    SCOPED_TRACE(d);
    Module1::reset();
    Form1& f = formWith(kList);
    playEntry(f, 0, d);
    EXPECT_EQ(f.Slider1->maximum(), 0);
    f.Timer1_Timer();  // no time has passed
    EXPECT_FALSE(f.player().flags().Playing);
    engine->advance(d);  // heard to its end
    EXPECT_TRUE(waitUntil([&] { return engine->fileName() == kList[1]; })) << "continuous play goes on";
    form.reset();
  }
}

// Stop leaves Timer1 polling: while the maximum is above 0 its ticks change
// nothing; a maximum of 0 makes the next tick run the end of track.
TEST_F(ProgressTest, TicksAfterAStop) {
  Form1& f = formWith(kList);
  playEntry(f, 0, 100);
  engine->advance(10);
  f.Timer1_Timer();
  f.Image4_MouseUp(1);
  for (int n = 0; n < 3; ++n) f.Timer1_Timer();
  EXPECT_TRUE(f.Timer1.enabled());
  EXPECT_TRUE(f.player().flags().Paro);
  EXPECT_EQ(f.Slider1->value(), 0);
  EXPECT_EQ(engine->fileName(), "");

  playEntry(f, 1, 0.4);  // a track too short for a whole second, stopped
  f.Image4_MouseUp(1);   // before any tick
  engine->log.clear();
  f.Timer1_Timer();
  EXPECT_TRUE(f.player().flags().SeDetuvo);
  EXPECT_EQ(engine->log.filter("open:"), QStringList{"open:" + kList[2]});  // continuous play starts C
}

TEST_F(ProgressTest, ContinuousPlayWithNothingSelectedStartsEntryZero) {
  Form1& f = formWith(kList);
  playEntry(f, 1);
  f.List1->setListIndex(-1);
  engine->advance(100);
  f.Timer1_Timer();
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(engine->fileName(), kList[0]);
  EXPECT_TRUE(f.player().flags().Playing);
}

// Repeat with continuous play off and nothing selected has no entry to
// repeat: the player stops quietly.
TEST_F(ProgressTest, RepeatWithNothingSelectedStopsQuietly) {
  Form1& f = formWith(kList);
  f.player().setMode(player::Mode::Continuar, false);
  f.player().setMode(player::Mode::Replay, true);
  playEntry(f, 1);
  f.List1->setListIndex(-1);
  engine->log.clear();
  engine->advance(100);
  f.Timer1_Timer();
  EXPECT_FALSE(f.player().flags().Playing);
  EXPECT_TRUE(engine->log.filter("open:").isEmpty());
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// Each tick copies the engine's balance onto Slider3 (the label stays) and
// mutes the engine while the volume slider is at 0.
TEST_F(ProgressTest, TicksKeepBalanceAndMuteInStep) {
  Form1& f = formWith(kList);
  playEntry(f, 0);
  f.Slider2->setValue(0);
  f.Timer1_Timer();
  EXPECT_TRUE(engine->mute());
  f.Slider2->setValue(1);
  f.Slider2_Scroll();
  EXPECT_TRUE(engine->mute());  // until the next tick
  f.Timer1_Timer();
  EXPECT_FALSE(engine->mute());

  const QString caption = f.Label3->text();
  const QString style = f.Label3->styleSheet();
  engine->forceBalance(800);
  f.Timer1_Timer();
  EXPECT_EQ(f.Slider3->value(), 800);
  EXPECT_EQ(f.Label3->text(), caption);
  EXPECT_EQ(f.Label3->styleSheet(), style);
}

TEST_F(ProgressTest, TheTimeDisplay) {
  struct Case {
    double position;
    const char* shown;
  };
  const Case cases[] = {
      {0, "00:00"},    {5, "00:05"},   {65, "01:05"},  {600, "10:00"}, {3599, "59:59"},   {6000, "100:00"},
      {59.5, "01:00"}, {2.5, "00:02"}, {3.5, "00:04"}, {9.4, "00:09"}, {32767, "546:07"},
  };
  Form1& f = formWith(kList);
  playEntry(f, 0, 40000);
  for (const Case& c : cases) {
    engine->setCurrentPosition(c.position);
    f.Timer6_Timer();
    EXPECT_EQ(f.TiempO->text(), c.shown) << c.position;
  }
  // Paused, the time still shows.
  engine->setCurrentPosition(65);
  f.Image3_MouseUp(1);
  f.MostrarTiempo();
  EXPECT_EQ(f.TiempO->text(), "01:05");

  // Neither playing nor paused: 00:00 whatever the engine says.
  f.Image3_MouseUp(1);
  f.player().setMode(player::Mode::Continuar, false);
  engine->advance(40000);
  f.Timer1_Timer();  // end of track: Playing and Pausa false
  ASSERT_GT(engine->currentPosition(), 0);
  f.MostrarTiempo();
  EXPECT_EQ(f.TiempO->text(), "00:00");
}

// Moving the position slider seeks to its whole second; the time follows at
// the next tick. With no file open the seek does nothing.
TEST_F(ProgressTest, TheUserSeeksWithThePositionSlider) {
  Form1& f = formWith(kList);
  playEntry(f, 0, 100);
  engine->advance(3);
  f.Timer1_Timer();
  engine->log.clear();
  QTest::keyClick(f.Slider1, Qt::Key_PageUp);  // +10
  EXPECT_EQ(engine->log, QStringList{"seek:13"});
  EXPECT_EQ(engine->currentPosition(), 13);
  f.Timer6_Timer();
  EXPECT_EQ(f.TiempO->text(), "00:13");

  // The program's own moves of the slider do not seek.
  f.Timer1_Timer();
  f.Image4_MouseUp(1);
  EXPECT_TRUE(engine->log.filter("seek:").size() == 1);

  QTest::keyClick(f.Slider1, Qt::Key_End);
  EXPECT_EQ(engine->currentPosition(), 0);
  f.Timer1_Timer();
  EXPECT_EQ(f.Slider1->value(), 0);
}

TEST_F(ProgressTest, ThePositionSliderLooksPressedWhileTheLeftButtonHoldsIt) {
  Form1& f = formWith(kList);
  QTest::mousePress(f.Slider1, Qt::RightButton);
  EXPECT_EQ(f.Slider1->tickPosition(), 0);
  QTest::mouseRelease(f.Slider1, Qt::RightButton);
  QTest::mousePress(f.Slider1, Qt::LeftButton);
  EXPECT_EQ(f.Slider1->tickPosition(), 2);
  QTest::mouseRelease(f.Slider1, Qt::LeftButton);
  EXPECT_EQ(f.Slider1->tickPosition(), 0);
}

TEST_F(ProgressTest, ClickingTheTimeBoxGivesTheFocusToThePositionSlider) {
  Form1& f = formWith(kList);
  QApplication::setActiveWindow(&f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  f.TiempO->setFocus();
  QTest::mouseClick(f.TiempO, Qt::LeftButton);
  EXPECT_TRUE(f.Slider1->hasFocus());
}

// A stopped player's Timer1 sleeps after one idle tick and wakes when
// something it reads changes; its outcome is still that of a ticking timer.
TEST_F(ProgressTest, AStoppedPlayerLetsTimer1SleepUntilSomethingChanges) {
  Form1& f = formWith(kList);
  playEntry(f, 0, 100);
  f.Timer1_Timer();
  EXPECT_TRUE(f.Timer1.awake());  // a playing track keeps it ticking

  f.Image4_MouseUp(1);
  f.Timer1_Timer();
  EXPECT_TRUE(f.Timer1.enabled());
  EXPECT_FALSE(f.Timer1.awake());
  EXPECT_FALSE(f.Timer6.enabled());
  EXPECT_FALSE(f.Timer5.enabled());

  // The user turns the volume to 0: the next tick mutes.
  engine->setMute(false);
  QTest::keyClick(f.Slider2, Qt::Key_Home);
  EXPECT_TRUE(f.Timer1.awake());
  EXPECT_TRUE(waitUntil([&] { return engine->mute(); }));
  EXPECT_TRUE(waitUntil([&] { return !f.Timer1.awake(); }));

  // A track that rounds to 0 seconds ends at the next tick, as with a ticking timer.
  f.player().setMode(player::Mode::Continuar, false);
  playEntry(f, 2, 0.3);
  EXPECT_TRUE(waitUntil([&] { return !f.Timer1.enabled(); }));
  EXPECT_TRUE(f.player().flags().SeDetuvo);

  // A play wakes it; so does a pause's resume.
  playEntry(f, 1, 100);
  EXPECT_TRUE(f.Timer1.awake());
  f.Image3_MouseUp(1);
  EXPECT_FALSE(f.Timer1.awake());
  f.Image3_MouseUp(1);
  EXPECT_TRUE(f.Timer1.awake());
}

// An engine that lets the playing track go by itself (its sound server went
// away) reads back without a file: the next tick stops the player as the
// stop button does and shows the play routine's sound-card message. A
// paused or stopped player has nothing to report.
TEST_F(ProgressTest, AnEngineThatLetsThePlayingTrackGoStopsThePlayerAndSaysSo) {
  const QString message = QStringLiteral("La tarjeta de sonido esta siendo utilizada por otra aplicación!,") +
                          QChar(u'\r') + QStringLiteral("o la direccion del archivo no es valida!");
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "playing");
    Module1::reset();
    modal.boxes.clear();
    Form1& f = formWith(kList);
    playEntry(f, 1);
    engine->advance(10);
    if (paused) f.Image3_MouseUp(1);
    engine->setFileName(QString());  // what the engine does when the server goes
    f.Timer1_Timer();
    EXPECT_FALSE(f.player().flags().Playing);
    if (paused) {
      EXPECT_TRUE(modal.boxes.isEmpty());
    } else {
      ASSERT_EQ(modal.boxes.size(), 1);
      EXPECT_EQ(modal.boxes.at(0).text, message);
      EXPECT_TRUE(f.player().flags().Paro);
      EXPECT_EQ(f.TiempO->text(), "00:00");
      EXPECT_EQ(f.Image2->picturePath(), app->file("Pix/play_off.jpg"));
      EXPECT_EQ(f.Label1->text(), "B");
    }
    form.reset();
  }
}
