// Playlist editing: clearing, removing, and the list's keys and presses.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppFolder.h"
#include "support/Dialogs.h"
#include "support/TestApp.h"
#include "windows/main/MainWindow.h"

namespace {

const QString kEmptyList = QStringLiteral("No hay ningún elemento en la lista de reproducción");
const QStringList kThree = {"/m/uno.mp3", "/m/dos.mp3", "/m/tres.mp3"};

// The playback states the editing commands meet, put in place through the
// flags and the engine as the transport leaves them.
enum class State { Stopped, Running, Paused, Resumed, AfterStopButton, Ended };

const char* name(State s) {
  switch (s) {
    case State::Stopped: return "stopped";
    case State::Running: return "running";
    case State::Paused: return "paused";
    case State::Resumed: return "resumed";
    case State::AfterStopButton: return "after the stop button";
    case State::Ended: return "track ended";
  }
  return "?";
}

}  // namespace

class EditingTest : public FormTest {
 protected:
  EditingTest() { shown = Shown::Active; }

  // Puts the player into `s` with `path` as the engine's file (where the
  // state holds one). The time box and position slider show a position.
  void enter(Form1& f, State s, const QString& path) {
    engine->setFileName(path);
    f.player().enterState(rules::PlaybackState::Stopped);
    switch (s) {
      case State::Stopped: engine->setFileName({}); break;
      case State::Running:
        engine->play();
        f.player().enterState(rules::PlaybackState::Running);
        break;
      case State::Paused:
        engine->play();
        engine->pause();
        f.player().enterState(rules::PlaybackState::Paused);
        break;
      case State::Resumed:
        engine->play();
        f.player().enterState(rules::PlaybackState::Resumed);
        break;
      case State::AfterStopButton:
        engine->stop();
        engine->setFileName({});
        break;
      case State::Ended:  // the engine still holds the finished track
        break;
    }
    const bool running = s == State::Running || s == State::Resumed;
    // The stop button leaves the progress timer running.
    f.Timer1.setEnabled(running || s == State::AfterStopButton);
    f.Timer6.setEnabled(running);
    f.TiempO->setText(QStringLiteral("01:07"));
    f.Slider1->setValueQuiet(7);
    f.Image2->setPicture(platform::pixPath(QStringLiteral("play_on.jpg")));
    f.Image3->setPicture(platform::pixPath(QStringLiteral("pausa_on.jpg")));
    f.Image4->setPicture(platform::pixPath(QStringLiteral("stop_on.jpg")));
    engine->log.clear();
  }

  QString pix(const char* file) const { return app->file(QStringLiteral("Pix/") + QLatin1String(file)); }

  void expectTransportPicturesReleased(Form1& f) {
    EXPECT_EQ(f.Image2->picturePath(), pix("play_off.jpg"));
    EXPECT_EQ(f.Image3->picturePath(), pix("pausa_off.jpg"));
    EXPECT_EQ(f.Image4->picturePath(), pix("stop_off.jpg"));
  }
};

// ---- Clear ----

TEST_F(EditingTest, ClearEmptiesTheListAndStopsThePlayerInEveryState) {
  for (State s :
       {State::Stopped, State::Running, State::Paused, State::Resumed, State::AfterStopButton, State::Ended}) {
    SCOPED_TRACE(name(s));
    Form1& f = formWith(kThree);
    f.List1->setListIndex(1);
    f.RefrescarNombre();
    enter(f, s, kThree[1]);
    const bool pausedBefore = f.player().flags().Pausa;
    f.player().history() = rules::PlayedHistory(kThree[0] + "|" + kThree[1] + "|");
    f.List1->setFocus();
    f.Image7->setPicture(pix("clear_on.jpg"));

    f.Image7_MouseUp(1);

    EXPECT_EQ(f.List1->ListCount(), 0);
    EXPECT_EQ(f.List1->ListIndex(), -1);
    EXPECT_EQ(f.Image7->picturePath(), pix("clear_off.jpg"));
    expectTransportPicturesReleased(f);
    EXPECT_EQ(engine->log, (QStringList{"stop", "open:"}));
    EXPECT_EQ(engine->fileName(), "");
    EXPECT_EQ(f.Label1->text(), "");
    EXPECT_EQ(f.player().history().text(), "");
    EXPECT_FALSE(f.player().flags().Playing);
    EXPECT_TRUE(f.player().flags().Paro);
    EXPECT_EQ(f.player().flags().Pausa, pausedBefore);
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_FALSE(f.Timer6.enabled());
    EXPECT_EQ(f.TiempO->text(), "00:00");
    EXPECT_EQ(f.Slider1->value(), 0);
    EXPECT_EQ(f.focusWidget(), f.Slider1);
    // The current path is kept; only the title goes.
    EXPECT_EQ(f.player().currentFile(), kThree[1]);
    form.reset();
  }
}

TEST_F(EditingTest, ClearOrRemoveOnAnEmptyListSaysSoAndChangesNothing) {
  ModalAnswerer modal;
  Form1& f = formWith({});
  enter(f, State::AfterStopButton, {});
  f.player().history() = rules::PlayedHistory("/m/x.mp3|");
  f.player().setCurrentFile("/m/x.mp3");
  f.List1->setFocus();

  modal.answerBox(QMessageBox::Ok);
  f.Image7_MouseUp(1);
  ASSERT_EQ(modal.boxes.size(), 1);
  EXPECT_EQ(modal.boxes[0].text, kEmptyList);
  EXPECT_EQ(modal.boxes[0].title, "Error");
  EXPECT_EQ(modal.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(modal.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The clear command leaves the focus where it was.
  EXPECT_NE(f.focusWidget(), f.Slider1);

  modal.answerBox(QMessageBox::Ok);
  f.Image8_MouseUp(1);
  ASSERT_EQ(modal.boxes.size(), 2);
  EXPECT_EQ(modal.boxes[1].text, kEmptyList);
  EXPECT_EQ(modal.boxes[1].icon, QMessageBox::Warning);
  // The remove command moves it to the position slider.
  EXPECT_EQ(f.focusWidget(), f.Slider1);

  EXPECT_EQ(modal.unexpected, 0);
  EXPECT_TRUE(engine->log.isEmpty());
  EXPECT_TRUE(f.Timer1.enabled());
  EXPECT_EQ(f.TiempO->text(), "01:07");
  EXPECT_EQ(f.player().history().text(), "/m/x.mp3|");
  EXPECT_EQ(f.player().currentFile(), "/m/x.mp3");
}

// ---- Remove ----

// Which entry is selected and current after a remove, with nothing playing.
TEST_F(EditingTest, RemoveSelectsTheEntryAboveTheRemovedOne) {
  struct Case {
    QStringList entries;
    int selected;
    QStringList left;
    int selectedAfter;
    QString current;  // ArchivoActual afterwards
    QString title;
  };
  const Case cases[] = {
      {kThree, 2, {"/m/uno.mp3", "/m/dos.mp3"}, 1, "/m/dos.mp3", "DOS"},
      {kThree, 1, {"/m/uno.mp3", "/m/tres.mp3"}, 0, "/m/uno.mp3", "UNO"},
      {kThree, 0, {"/m/dos.mp3", "/m/tres.mp3"}, 0, "/m/dos.mp3", "DOS"},
      // Nothing selected: nothing goes, entry 0 becomes selected and current.
      {kThree, -1, kThree, 0, "/m/uno.mp3", "UNO"},
      // The only entry: the list empties, nothing is selected, the path stays.
      {{"/m/solo.mp3"}, 0, {}, -1, "/m/solo.mp3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 entries, selected %2").arg(c.entries.size()).arg(c.selected).toStdString());
    Form1& f = formWith(c.entries);
    f.List1->setListIndex(c.selected);
    if (c.selected >= 0) f.RefrescarNombre();
    enter(f, State::Stopped, {});

    f.Image8_MouseUp(1);

    EXPECT_EQ(f.List1->items(), c.left);
    EXPECT_EQ(f.List1->ListIndex(), c.selectedAfter);
    EXPECT_EQ(f.player().currentFile(), c.current);
    EXPECT_EQ(f.Label1->text(), c.title);
    EXPECT_EQ(f.Image8->picturePath(), pix("rem_off.jpg"));
    form.reset();
    Module1::reset();
  }
}

// The engine holds the removed entry's file: the player stops whatever it
// was doing, and the rest of the list stays.
TEST_F(EditingTest, RemovingTheEngineFileStopsThePlayer) {
  for (State s : {State::Running, State::Paused, State::Resumed, State::Ended}) {
    SCOPED_TRACE(name(s));
    Form1& f = formWith(kThree);
    f.List1->setListIndex(1);
    enter(f, s, kThree[1]);
    const bool pausedBefore = f.player().flags().Pausa;
    f.List1->setFocus();

    f.Image8_MouseUp(1);

    EXPECT_EQ(f.List1->items(), (QStringList{kThree[0], kThree[2]}));
    EXPECT_EQ(engine->log, (QStringList{"stop", "open:"}));
    EXPECT_EQ(engine->fileName(), "");
    expectTransportPicturesReleased(f);
    EXPECT_FALSE(f.player().flags().Playing);
    EXPECT_TRUE(f.player().flags().Paro);
    EXPECT_EQ(f.player().flags().Pausa, pausedBefore);
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_FALSE(f.Timer6.enabled());
    EXPECT_EQ(f.TiempO->text(), "00:00");
    EXPECT_EQ(f.Slider1->value(), 0);
    // Entries remain: the focus is not moved.
    EXPECT_NE(f.focusWidget(), f.Slider1);
    EXPECT_EQ(f.List1->ListIndex(), 0);
    EXPECT_EQ(f.player().currentFile(), kThree[0]);
    EXPECT_EQ(f.Label1->text(), "UNO");
    form.reset();
  }
}

TEST_F(EditingTest, RemovingAnotherEntryLetsTheTrackPlayOn) {
  struct Case {
    const char* what;
    QString engineFile;
  };
  // An engine file that differs from the entry only in letter case is another
  // file: the player goes on.
  const Case cases[] = {{"another entry", kThree[0]}, {"same path in other case", "/m/DOS.mp3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Form1& f = formWith(kThree);
    f.List1->setListIndex(1);
    enter(f, State::Running, c.engineFile);

    f.Image8_MouseUp(1);

    EXPECT_EQ(f.List1->items(), (QStringList{kThree[0], kThree[2]}));
    EXPECT_TRUE(engine->log.isEmpty()) << engine->log.join(' ').toStdString();
    EXPECT_EQ(engine->fileName(), c.engineFile);
    EXPECT_TRUE(engine->playing);
    EXPECT_TRUE(f.player().flags().Playing);
    EXPECT_FALSE(f.player().flags().Paro);
    EXPECT_TRUE(f.Timer1.enabled());
    EXPECT_TRUE(f.Timer6.enabled());
    EXPECT_EQ(f.TiempO->text(), "01:07");
    EXPECT_EQ(f.Slider1->value(), 7);
    // The title shows the newly selected entry until the title timer's tick.
    EXPECT_EQ(f.Label1->text(), "UNO");
    form.reset();
  }
}

// Emptying the list stops the engine once more and leaves the progress timer
// and time box alone.
TEST_F(EditingTest, RemovingTheLastEntryStopsTheEngineAgain) {
  {
    SCOPED_TRACE("the only entry, playing: two stops");
    Form1& f = formWith({"/m/solo.mp3"});
    enter(f, State::Running, "/m/solo.mp3");
    f.List1->setFocus();
    f.Image8_MouseUp(1);
    EXPECT_EQ(engine->log, (QStringList{"stop", "open:", "stop", "open:"}));
    EXPECT_EQ(f.List1->ListCount(), 0);
    EXPECT_EQ(f.List1->ListIndex(), -1);
    EXPECT_EQ(f.Label1->text(), "");
    EXPECT_EQ(f.player().currentFile(), "/m/solo.mp3");
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_FALSE(f.Timer6.enabled());
    EXPECT_EQ(f.TiempO->text(), "00:00");
    EXPECT_EQ(f.focusWidget(), f.Slider1);
    form.reset();
  }
  {
    SCOPED_TRACE("after the stop button: one stop, the progress timer runs on");
    Form1& f = formWith({"/m/solo.mp3"});
    enter(f, State::AfterStopButton, "/m/solo.mp3");
    f.player().enterState(rules::PlaybackState::StoppedAfterPause);
    f.List1->setFocus();
    f.Image8_MouseUp(1);
    EXPECT_EQ(engine->log, (QStringList{"stop", "open:"}));
    EXPECT_EQ(f.List1->ListCount(), 0);
    EXPECT_TRUE(f.Timer1.enabled());
    EXPECT_FALSE(f.Timer6.enabled());
    EXPECT_EQ(f.TiempO->text(), "01:07");
    EXPECT_EQ(f.Slider1->value(), 0);
    EXPECT_FALSE(f.player().flags().Playing);
    EXPECT_TRUE(f.player().flags().Paro);
    EXPECT_TRUE(f.player().flags().Pausa);
    expectTransportPicturesReleased(f);
    EXPECT_EQ(f.focusWidget(), f.Slider1);
    EXPECT_EQ(f.Label1->text(), "");
  }
}

// A removed entry leaves the played history, so the shuffle's count of
// played entries keeps matching the list; a path still in the list stays.
TEST_F(EditingTest, RemovingAnEntryTakesItOutOfThePlayedHistory) {
  struct Case {
    QStringList entries;
    int selected;
    QString before, after;
  };
  const Case cases[] = {
      {kThree, 0, "/m/uno.mp3|/m/dos.mp3|", "/m/dos.mp3|"},
      {kThree, 1, "/m/uno.mp3|/m/dos.mp3|", "/m/uno.mp3|"},
      {kThree, 2, "/m/uno.mp3|/m/dos.mp3|", "/m/uno.mp3|/m/dos.mp3|"},                // never played
      {{"/m/uno.mp3", "/m/dos.mp3", "/m/uno.mp3"}, 0, "/m/uno.mp3|", "/m/uno.mp3|"},  // still listed
      {{"/m/uno.mp3"}, 0, "/m/uno.mp3|", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.toStdString() + " less entry " + std::to_string(c.selected));
    Form1& f = formWith(c.entries);
    f.List1->setListIndex(c.selected);
    f.player().history() = rules::PlayedHistory(c.before);
    f.Image8_MouseUp(1);
    EXPECT_EQ(f.player().history().text(), c.after);
    form.reset();
  }
}

// ---- Keys and press ----

TEST_F(EditingTest, ArrowKeysMakeTheSelectionCurrentOtherKeysOnlyMoveIt) {
  Form1& f = formWith({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"});
  f.List1->setFocus();
  ASSERT_EQ(f.List1->ListIndex(), 0);

  QTest::keyClick(f.List1, Qt::Key_Down);
  EXPECT_EQ(f.List1->ListIndex(), 1);
  EXPECT_EQ(f.player().currentFile(), "/m/b.mp3");
  EXPECT_EQ(f.Label1->text(), "B");
  EXPECT_TRUE(f.Timer5.enabled());

  // End moves the selection through the list's own handling; the current
  // entry does not follow.
  QTest::keyClick(f.List1, Qt::Key_End);
  EXPECT_EQ(f.List1->ListIndex(), 3);
  EXPECT_EQ(f.player().currentFile(), "/m/b.mp3");
  EXPECT_EQ(f.Label1->text(), "B");

  QTest::keyClick(f.List1, Qt::Key_Up);
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.player().currentFile(), "/m/c.mp3");
  EXPECT_EQ(f.Label1->text(), "C");

  QTest::keyClick(f.List1, Qt::Key_Home);
  QTest::keyClick(f.List1, Qt::Key_A);
  EXPECT_EQ(f.List1->ListIndex(), 0);
  EXPECT_EQ(f.player().currentFile(), "/m/c.mp3");
  EXPECT_TRUE(engine->log.filter("open:").isEmpty());
}

// Enter plays the selected entry through the list's double-click handler,
// even when the current entry was not refreshed.
TEST_F(EditingTest, EnterPlaysTheSelectedEntry) {
  Form1& f = formWith({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
  f.List1->setFocus();
  QTest::keyClick(f.List1, Qt::Key_End);
  ASSERT_EQ(f.player().currentFile(), "/m/a.mp3");
  QTest::keyClick(f.List1, Qt::Key_Return);
  EXPECT_EQ(engine->fileName(), "/m/c.mp3");
  EXPECT_TRUE(engine->playing);
  EXPECT_TRUE(f.player().flags().Playing);
}

TEST_F(EditingTest, LeftPressMakesThePressedEntryCurrent) {
  Form1& f = formWith({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  auto centre = [&](int row) { return f.List1->visualRect(f.List1->model()->index(row, 0)).center(); };

  QTest::mousePress(f.List1->viewport(), Qt::LeftButton, {}, centre(2));
  QTest::mouseRelease(f.List1->viewport(), Qt::LeftButton, {}, centre(2));
  EXPECT_EQ(f.List1->ListIndex(), 2);
  EXPECT_EQ(f.player().currentFile(), "/m/c.mp3");
  EXPECT_EQ(f.Label1->text(), "C");
  EXPECT_TRUE(f.Timer5.enabled());

  // Another button makes nothing current.
  f.Timer5.setEnabled(false);
  QTest::mousePress(f.List1->viewport(), Qt::RightButton, {}, centre(1));
  QTest::mouseRelease(f.List1->viewport(), Qt::RightButton, {}, centre(1));
  EXPECT_EQ(f.player().currentFile(), "/m/c.mp3");
  EXPECT_EQ(f.Label1->text(), "C");
  EXPECT_FALSE(f.Timer5.enabled());
}
