// Play, pause and stop: the playback states and their transitions, the play
// routine's failures, the first play's volume sweep and the played history.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "platform/AppFolder.h"
#include "rules/PlaybackState.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {

const QString kA = QStringLiteral("/m/A.mp3");
const QString kB = QStringLiteral("/m/B.mp3");
const QString kC = QStringLiteral("/m/C.mp3");

using St = rules::PlaybackState;

const char* name(St s) { return rules::stateName(s); }

St stateOf(const Form1& f) { return f.player().state(); }

}  // namespace

class TransportTest : public FormTest {
 protected:
  TransportTest() { shown = Shown::Yes; }
  // A press and release of the button, as the user makes them.
  static void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(w, b);
    QTest::mouseRelease(w, b);
  }
  QString pix(const char* file) const { return app->file(QStringLiteral("Pix/") + file); }

  // Drives a fresh form into `s`: entry 0 (A) plays 30 s in, then pause or
  // stop as the state needs. Nothing for Stopped.
  void reach(Form1& f, St s) {
    if (s == St::Stopped) return;
    click(f.Image2);
    engine->advance(30);
    if (s == St::Running) return;
    click(f.Image3);
    if (s == St::Resumed) click(f.Image3);
    if (s == St::StoppedAfterPause) click(f.Image4);
  }

  ModalAnswerer modal;
};

// Every transition of the five playback states. Before each event entry 1
// (B) is selected, so a fresh start of the selected entry shows as B from its
// beginning while the paused track A stays at 30 s.
TEST_F(TransportTest, EveryTransitionOfThePlaybackStates) {
  enum class Ev { Play, DblClick, Pause, Stop, EndOfTrack, EndOfTrackNoModes, ClearList, RemovePlaying };
  enum class Eng { SelectedFromStart, NextFromStart, PausedGoesOn, Held, Idle };
  struct Row {
    St from;
    Ev event;
    St to;
    Eng engine;
    bool timer1, timer6;
    const char* image2;
    const char* image3;
  };
  const Row rows[] = {
      {St::Stopped, Ev::Play, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Running, Ev::Play, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Paused, Ev::Play, St::Resumed, Eng::PausedGoesOn, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::Play, St::Resumed, Eng::PausedGoesOn, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::StoppedAfterPause, Ev::Play, St::Resumed, Eng::SelectedFromStart, true, true, "play_on.jpg",
       "pausa_off.jpg"},
      {St::Paused, Ev::DblClick, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::DblClick, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::StoppedAfterPause, Ev::DblClick, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg",
       "pausa_off.jpg"},
      {St::Stopped, Ev::DblClick, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Running, Ev::DblClick, St::Running, Eng::SelectedFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Running, Ev::Pause, St::Paused, Eng::Held, false, false, "play_off.jpg", "pausa_on.jpg"},
      {St::Resumed, Ev::Pause, St::Paused, Eng::Held, false, false, "play_off.jpg", "pausa_on.jpg"},
      {St::Paused, Ev::Pause, St::Resumed, Eng::PausedGoesOn, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Stopped, Ev::Pause, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::StoppedAfterPause, Ev::Pause, St::StoppedAfterPause, Eng::Idle, false, false, "play_off.jpg",
       "pausa_off.jpg"},
      // Stop leaves Timer1 as it was: on after a play, off after a pause.
      {St::Stopped, Ev::Stop, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Running, Ev::Stop, St::Stopped, Eng::Idle, true, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Paused, Ev::Stop, St::StoppedAfterPause, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::Stop, St::StoppedAfterPause, Eng::Idle, true, false, "play_off.jpg", "pausa_off.jpg"},
      {St::StoppedAfterPause, Ev::Stop, St::StoppedAfterPause, Eng::Idle, false, false, "play_off.jpg",
       "pausa_off.jpg"},
      // The track ends: with continuous play the entry after the selected
      // one starts; with no mode on the player stays stopped.
      {St::Running, Ev::EndOfTrack, St::Running, Eng::NextFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::EndOfTrack, St::Running, Eng::NextFromStart, true, true, "play_on.jpg", "pausa_off.jpg"},
      {St::Running, Ev::EndOfTrackNoModes, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::EndOfTrackNoModes, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      // Emptying the list or removing the playing entry stops the player and
      // leaves Pausa as it was.
      {St::Running, Ev::ClearList, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Paused, Ev::ClearList, St::StoppedAfterPause, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Running, Ev::RemovePlaying, St::Stopped, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
      {St::Resumed, Ev::RemovePlaying, St::StoppedAfterPause, Eng::Idle, false, false, "play_off.jpg", "pausa_off.jpg"},
  };

  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << i++ << ": from " << name(r.from) << " to " << name(r.to));
    Module1::reset();
    Form1& f = formWith({kA, kB, kC});
    reach(f, r.from);
    ASSERT_EQ(stateOf(f), r.from);
    f.List1->setListIndex(1);
    engine->log.clear();

    switch (r.event) {
      case Ev::Play: click(f.Image2); break;
      case Ev::DblClick: f.List1_DblClick(); break;
      case Ev::Pause: click(f.Image3); break;
      case Ev::Stop: click(f.Image4); break;
      case Ev::EndOfTrackNoModes: f.player().setMode(player::Mode::Continuar, false); [[fallthrough]];
      case Ev::EndOfTrack:
        engine->advance(1000);
        f.Timer1_Timer();
        break;
      case Ev::ClearList: click(f.Image7); break;
      case Ev::RemovePlaying:
        f.List1->setListIndex(0);
        click(f.Image8);
        break;
    }

    EXPECT_EQ(stateOf(f), r.to) << name(stateOf(f));
    switch (r.engine) {
      case Eng::SelectedFromStart:
      case Eng::NextFromStart:
        EXPECT_EQ(engine->fileName(), r.engine == Eng::SelectedFromStart ? kB : kC);
        EXPECT_EQ(engine->currentPosition(), 0);
        EXPECT_TRUE(engine->playing);
        break;
      case Eng::PausedGoesOn:
        EXPECT_EQ(engine->fileName(), kA);
        EXPECT_EQ(engine->currentPosition(), 30);
        EXPECT_TRUE(engine->playing);
        break;
      case Eng::Held:
        EXPECT_EQ(engine->fileName(), kA);
        EXPECT_TRUE(engine->paused);
        break;
      case Eng::Idle: EXPECT_FALSE(engine->playing); break;
    }
    if (engine->playing) {
      // The title follows the track that plays (also back to a paused one).
      EXPECT_EQ(f.player().currentFile(), engine->fileName());
      EXPECT_EQ(f.Label1->text(), QFileInfo(engine->fileName()).completeBaseName().toUpper());
    }
    // A double-click after a pause first stops the engine.
    if (r.event == Ev::DblClick && r.from != St::Stopped && r.from != St::Running) {
      EXPECT_EQ(engine->log.value(0), "stop");
    }
    EXPECT_EQ(f.Timer1.enabled(), r.timer1);
    EXPECT_EQ(f.Timer6.enabled(), r.timer6);
    EXPECT_EQ(f.Image2->picturePath(), pix(r.image2));
    EXPECT_EQ(f.Image3->picturePath(), pix(r.image3));
    form.reset();
  }
  EXPECT_TRUE(modal.boxes.isEmpty());
}

// The play routine's failures: one of two messages, exactly, and nothing set
// beyond the failing step; the volume sweep waits for a play that succeeds.
TEST_F(TransportTest, AFailedPlayShowsItsMessageAndLeavesTheStateStopped) {
  const QString busy = QStringLiteral(
      "La tarjeta de sonido esta siendo utilizada por otra aplicación!,\r"
      "o la direccion del archivo no es valida!");
  const QString none =
      QStringLiteral("  No hay un archivo para reproducir!, \ro la direccion del archivo no es valida!");
  struct Case {
    const char* what;
    QStringList entries;
    std::function<void(FakeEngine&)> prepare;
    QString message;
  };
  const Case cases[] = {
      {"empty list", {}, [](FakeEngine&) {}, none},
      {"file the engine can't open", {kA}, [](FakeEngine& e) { e.openAnything = false; }, busy},
      {"sound device busy", {kA}, [](FakeEngine& e) { e.failPlay = true; }, busy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module1::reset();
    Form1& f = formWith(c.entries);
    c.prepare(*engine);
    const qsizetype seen = modal.boxes.size();
    modal.answerBox(QMessageBox::Ok);
    click(f.Image2);

    ASSERT_EQ(modal.boxes.size(), seen + 1);
    const ModalAnswerer::Box& box = modal.boxes.last();
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(f.Image2->picturePath(), pix("play_off.jpg"));
    EXPECT_EQ(stateOf(f), St::Stopped);
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_FALSE(f.Timer5.enabled());
    EXPECT_FALSE(f.Timer6.enabled());
    EXPECT_TRUE(f.player().history().isEmpty());
    EXPECT_TRUE(f.player().flags().Volumen1);
    EXPECT_EQ(f.Slider2->value(), 0);

    // The next play that works brings the sweep.
    engine->openAnything = true;
    engine->failPlay = false;
    f.List1->AddItem(kB);
    f.List1->setListIndex(f.List1->ListCount() - 1);
    click(f.Image2);
    EXPECT_EQ(stateOf(f), St::Running);
    EXPECT_FALSE(f.player().flags().Volumen1);
    EXPECT_EQ(f.Slider2->value(), 2500);
    EXPECT_EQ(modal.boxes.size(), seen + 1);
    form.reset();
  }
}

// After a pause and a stop, play opens the selected entry again; a failure
// there keeps what the routine had done before it: the new maximum stands,
// the flags stay those of Stopped after pause.
TEST_F(TransportTest, AFailureAfterAPauseKeepsWhatWasDoneBeforeIt) {
  Form1& f = formWith({kA, kB, kC});
  engine->durations = {{kA, 100}, {kB, 42}};
  reach(f, St::StoppedAfterPause);
  f.List1->setListIndex(1);
  engine->failPlay = true;
  modal.answerBox(QMessageBox::Ok);
  click(f.Image2);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_TRUE(modal.boxes[0].text.startsWith("La tarjeta de sonido"));
  EXPECT_EQ(f.Slider1->maximum(), 42);
  EXPECT_EQ(stateOf(f), St::StoppedAfterPause);
  EXPECT_FALSE(f.Timer6.enabled());

  // With the selected entry missing, the very first step fails.
  engine->failPlay = false;
  engine->openAnything = false;
  engine->durations.erase(kB);
  modal.answerBox(QMessageBox::Ok);
  click(f.Image2);
  EXPECT_EQ(modal.boxes.size(), 2);
  EXPECT_EQ(stateOf(f), St::StoppedAfterPause);
  EXPECT_EQ(f.Image2->picturePath(), pix("play_off.jpg"));
}

TEST_F(TransportTest, FirstPlaySweepsTheVolumeSliderOnceLaterPlaysLeaveTheVolume) {
  Form1& f = formWith({kA, kB, kC});
  QSignalSpy scrolls(f.Slider2, &controls::Slider::Scroll);
  QList<int> values;
  QObject::connect(f.Slider2, &QSlider::valueChanged, [&](int v) { values << v; });
  // The user has turned the volume up a little before the first play: the
  // sweep still starts from 0.
  f.Slider2->setValue(700);
  f.Slider2_Scroll();
  values.clear();
  engine->log.clear();

  click(f.Image2);
  ASSERT_EQ(values.size(), 2501);
  for (int v = 0; v <= 2500; ++v) ASSERT_EQ(values[v], v);
  EXPECT_EQ(f.Slider2->value(), 2500);
  EXPECT_TRUE(f.Slider2->updatesEnabled());
  EXPECT_EQ(engine->volume(), 0);
  EXPECT_EQ(engine->log.filter("volume:"), QStringList{"volume:0"});  // one volume call, after the sweep
  EXPECT_EQ(scrolls.count(), 0);
  EXPECT_FALSE(f.player().flags().Volumen1);

  // Lowered by the user, the volume stays where it is at the next plays.
  f.Slider2->setValue(1000);
  f.Slider2_Scroll();
  values.clear();
  engine->log.clear();
  f.List1->setListIndex(2);
  click(f.Image2);
  f.List1_DblClick();
  EXPECT_TRUE(values.isEmpty());
  EXPECT_TRUE(engine->log.filter("volume:").isEmpty());
  EXPECT_EQ(engine->volume(), -1500);
}

// The history records each path once, letter case aside, in order of first
// play.
TEST_F(TransportTest, EachPlayedPathIsRecordedOnce) {
  Form1& f = formWith({kA, kB, QStringLiteral("/M/a.MP3")});
  for (int entry : {0, 1, 0, 2}) {
    f.List1->setListIndex(entry);
    click(f.Image2);
  }
  EXPECT_EQ(f.player().history().text(), "/m/A.mp3|/m/B.mp3|");
}

TEST_F(TransportTest, StopUnloadsTheEngineAndShowsTheSelectedEntry) {
  Form1& f = formWith({kA, kB, kC});
  click(f.Image2);
  engine->advance(65);
  f.Timer1_Timer();
  f.Timer6_Timer();
  ASSERT_EQ(f.TiempO->text(), "01:05");
  ASSERT_EQ(f.Slider1->value(), 65);
  f.List1->setListIndex(2);
  engine->log.clear();

  click(f.Image4);
  EXPECT_EQ(engine->log, (QStringList{"stop", "open:"}));
  EXPECT_EQ(engine->fileName(), "");
  EXPECT_EQ(f.TiempO->text(), "00:00");
  EXPECT_EQ(f.Slider1->value(), 0);
  EXPECT_EQ(f.player().currentFile(), kC);
  EXPECT_EQ(f.Label1->text(), "C");
  EXPECT_FALSE(f.Timer5.enabled());
  EXPECT_FALSE(f.Timer6.enabled());
  EXPECT_TRUE(f.Timer1.enabled());
  EXPECT_EQ(f.Image4->picturePath(), pix("stop_off.jpg"));
}

// Pause answers every mouse button (play and stop answer only the left one,
// see test_mouse_buttons).
TEST_F(TransportTest, PauseAnswersEveryMouseButton) {
  Form1& f = formWith({kA, kB, kC});
  click(f.Image2);
  ASSERT_EQ(stateOf(f), St::Running);
  click(f.Image3, Qt::RightButton);
  EXPECT_EQ(stateOf(f), St::Paused);
  click(f.Image3, Qt::MiddleButton);
  EXPECT_EQ(stateOf(f), St::Resumed);
  EXPECT_TRUE(engine->playing);
}

// A real double-click on an entry plays it from its beginning.
TEST_F(TransportTest, DoubleClickingAnEntryPlaysIt) {
  Form1& f = formWith({kA, kB, kC});
  QWidget* view = f.List1->viewport();
  const QPoint at = f.List1->visualRect(f.List1->model()->index(2, 0)).center();
  QTest::mouseDClick(view, Qt::LeftButton, {}, at);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(engine->fileName(), kC);
  EXPECT_TRUE(f.player().flags().Playing);
  EXPECT_EQ(f.player().history().text(), kC + "|");
}
