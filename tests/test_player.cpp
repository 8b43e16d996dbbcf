// The Player on its own, over the fake engine and a plain list: each command
// as the state it leaves and the signals it sends, and the successor choice.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "player/Player.h"
#include "support/FakeEngine.h"
#include "support/core/Wait.h"

namespace {

using rules::PlaybackState;
using S = PlaybackState;

class ListOf : public player::Playlist {
 public:
  QStringList items;
  int index = -1;
  int count() const override { return int(items.size()); }
  int selected() const override { return index; }
  void select(int i) override { index = i; }
  QString entry(int i) const override { return i >= 0 && i < items.size() ? items[i] : QString(); }
  QString selectedEntry() const override { return entry(index); }
  QStringList entries() const override { return items; }
};

struct Rig {
  ListOf list;
  FakeEngine* engine = new FakeEngine;
  player::Player p{std::unique_ptr<engine::MediaEngine>(engine), list};
  Rig() {
    list.items = {"/m/A.mp3", "/m/B.mp3", "/m/C.mp3"};
    list.index = 0;
    engine->openAnything = true;
    p.start();
  }
};

TEST(Player, CommandsStateAndSignals) {
  enum class Before { Stopped, Playing, Paused, StoppedAfterPause };
  enum class Command { Play, PauseOrResume, StopButton, PlaySelected, Next };
  struct Row {
    const char* what;
    Before before;
    Command command;
    PlaybackState after;
    int started, paused, resumed, stopped;  // signals sent
  };
  const Row rows[] = {
      {"play from stopped", Before::Stopped, Command::Play, S::Running, 1, 0, 0, 0},
      {"pause", Before::Playing, Command::PauseOrResume, S::Paused, 0, 1, 0, 0},
      {"resume", Before::Paused, Command::PauseOrResume, S::Resumed, 0, 0, 1, 0},
      {"pause while stopped does nothing", Before::Stopped, Command::PauseOrResume, S::Stopped, 0, 0, 0, 0},
      {"play a paused track resumes it", Before::Paused, Command::Play, S::Resumed, 1, 0, 0, 0},
      {"play after a paused stop opens anew, then goes on", Before::StoppedAfterPause, Command::Play, S::Resumed, 2, 0,
       0, 0},
      {"a double-click on a paused track starts afresh", Before::Paused, Command::PlaySelected, S::Running, 1, 0, 0, 0},
      {"stop", Before::Playing, Command::StopButton, S::Stopped, 0, 0, 0, 1},
      {"stop after a pause", Before::Paused, Command::StopButton, S::StoppedAfterPause, 0, 0, 0, 1},
      {"next while playing plays the next", Before::Playing, Command::Next, S::Running, 1, 0, 0, 0},
      {"next while stopped only selects", Before::Stopped, Command::Next, S::Stopped, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Rig rig;
    player::Player& p = rig.p;
    switch (r.before) {
      case Before::Stopped: break;
      case Before::Playing: p.play(); break;
      case Before::Paused:
        p.play();
        p.pauseOrResume();
        break;
      case Before::StoppedAfterPause:
        p.play();
        p.pauseOrResume();
        p.stopButton();
        break;
    }
    QSignalSpy states(&p, &player::Player::stateChanged), started(&p, &player::Player::started),
        paused(&p, &player::Player::paused), resumed(&p, &player::Player::resumed),
        stopped(&p, &player::Player::stopped), failed(&p, &player::Player::failed);
    const PlaybackState was = p.state();
    switch (r.command) {
      case Command::Play: p.play(); break;
      case Command::PauseOrResume: p.pauseOrResume(); break;
      case Command::StopButton: p.stopButton(); break;
      case Command::PlaySelected: p.playSelected(); break;
      case Command::Next: p.next(); break;
    }
    EXPECT_EQ(p.state(), r.after) << rules::stateName(p.state());
    EXPECT_EQ(started.count(), r.started);
    EXPECT_EQ(paused.count(), r.paused);
    EXPECT_EQ(resumed.count(), r.resumed);
    EXPECT_EQ(stopped.count(), r.stopped);
    EXPECT_EQ(failed.count(), 0);
    // stateChanged tells every change of state and only those, last with the state now.
    if (r.after == was) {
      EXPECT_EQ(states.count(), r.command == Command::PlaySelected ? 2 : 0);
    } else {
      ASSERT_GE(states.count(), 1);
      EXPECT_EQ(states.last().at(0).value<PlaybackState>(), r.after);
    }
  }
}

TEST(Player, FailuresSayTheirKind) {
  struct Row {
    const char* what;
    QString selected;
    bool failPlay;
    player::Failure kind;
  };
  const Row rows[] = {
      {"nothing selected", {}, false, player::Failure::NoFileToPlay},
      {"a path that names no file", "/no/such/file.mp3", false, player::Failure::MissingFile},
      {"the output refuses", "/m/A.mp3", true, player::Failure::NoSoundOutput},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Rig rig;
    rig.engine->openAnything = r.failPlay;
    rig.engine->failPlay = r.failPlay;
    rig.list.items = {r.selected};
    QSignalSpy failed(&rig.p, &player::Player::failed);
    rig.p.play();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].value<player::Failure>(), r.kind);
    EXPECT_EQ(failed[0][1].toString(), player::failureText(r.kind));
    EXPECT_EQ(rig.p.state(), S::Stopped);
  }

  // The sound going away while playing: the stop, then its own kind.
  Rig rig;
  rig.p.play();
  rig.engine->setFileName({});
  ASSERT_TRUE(rig.p.soundGone());
  QSignalSpy failed(&rig.p, &player::Player::failed);
  rig.p.soundLost();
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][0].value<player::Failure>(), player::Failure::SoundServerClosed);
  EXPECT_EQ(rig.p.state(), S::Stopped);
}

// The successor is decided once, at the end-of-track trigger, and can be
// asked for alone; the end of the track then plays what was decided, even
// when the selection moved while the end was still being heard.
TEST(Player, TheSuccessorIsDecidedAtTheTrigger) {
  Rig rig;
  player::Player& p = rig.p;
  rig.engine->durations["/m/A.mp3"] = 10;
  rig.engine->openAnything = false;
  rig.engine->durations["/m/B.mp3"] = 10;
  rig.engine->durations["/m/C.mp3"] = 10;
  EXPECT_EQ(p.successor().play, 1);  // continuous play: the next entry
  p.setMode(player::Mode::Replay, true);
  rig.list.index = 2;
  EXPECT_EQ(p.successor().play, 0);  // the last with repeat: the first
  p.setMode(player::Mode::Continuar, false);
  EXPECT_EQ(p.successor().play, 2);  // repeat alone: the same again
  p.setMode(player::Mode::Replay, false);
  EXPECT_EQ(p.successor().play, -1);
  p.setMode(player::Mode::Continuar, true);

  bool lookDue = false;
  p.setTrackOutClock([&](int) { lookDue = true; });
  rig.list.index = 0;
  p.play();
  rig.engine->advance(9.6);  // rounds to the duration: the trigger, the end still sounding
  ASSERT_TRUE(p.atTrackEnd());
  p.endOfTrack();
  EXPECT_TRUE(p.hearingTrackOut());
  EXPECT_EQ(p.state(), S::Stopped);
  rig.list.index = 2;  // moved meanwhile: the decision stands
  rig.engine->advance(0.4);
  ASSERT_TRUE(lookDue);
  p.lookAgain();
  EXPECT_EQ(rig.engine->fileName(), "/m/B.mp3");
  EXPECT_EQ(p.state(), S::Running);
  EXPECT_EQ(p.history().text(), "/m/A.mp3|/m/B.mp3|");
}

// With an engine that joins: what the trigger decides (the next entry, or
// the shuffle choice's draw) is handed to the engine, and its play steps
// come when it is heard, with the entry drawn at the trigger and no second
// draw; the published state stays Running across the track out.
TEST(Player, TheDecidedSuccessorIsQueuedAndTakenUpWhenHeard) {
  for (const bool shuffle : {false, true}) {
    SCOPED_TRACE(shuffle ? "shuffle" : "continuous play");
    Rig rig;
    player::Player& p = rig.p;
    rig.engine->joins = true;
    rig.engine->defaultDuration = 10;
    p.setTrackOutClock([](int) {});
    if (shuffle) p.switchMode(player::Mode::Shuffle, true);
    p.azar.seed(7, [] { return qint64(3); });
    p.play();
    QSignalSpy heard(&p, &player::Player::heardStateChanged), started(&p, &player::Player::started);
    rig.engine->advance(9.6);
    p.endOfTrack();
    EXPECT_EQ(p.state(), S::Stopped) << "the window's steps at the trigger";
    EXPECT_EQ(p.heardState(), S::Running) << "the track out is still heard";
    const QString queued = rig.engine->queued();
    ASSERT_FALSE(queued.isEmpty());
    // Continuous play: the next entry; shuffle: one not played yet.
    if (!shuffle) {
      EXPECT_EQ(queued, "/m/B.mp3");
    }
    EXPECT_NE(queued, "/m/A.mp3");
    EXPECT_EQ(started.count(), 0) << "nothing taken up before it is heard";
    rig.engine->joinQueued();
    EXPECT_EQ(p.state(), S::Running);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(p.currentFile(), queued);
    EXPECT_EQ(rig.list.selectedEntry(), queued) << "the entry heard is the one selected";
    EXPECT_EQ(p.history().text(), "/m/A.mp3|" + queued + "|");
    EXPECT_EQ(p.roundedDuration(), 10);
    EXPECT_FALSE(rig.engine->log.join(' ').contains("open:" + queued)) << "not opened again";
    for (const QList<QVariant>& s : heard) EXPECT_EQ(s.at(0).value<PlaybackState>(), S::Running);
  }
}

// A track whose trigger comes less than kAheadSeconds before its end has its
// likely successor handed to the engine ahead. The trigger still decides:
// the entry queued ahead is kept when the trigger chooses it and replaced
// otherwise; heard before the trigger looked (a late poll, or a track whose
// trigger is its last sample), its end is the trigger, and it is taken up
// only when the decision is that entry. Heard just as the trigger looks, or
// while it decides, before the engine has looked (a busy machine): an entry
// the decision doesn't confirm gives way at once. Commands drop it, and it
// comes again while the track still plays.
TEST(Player, ASuccessorQueuedAheadIsTakenUpOnlyWhenTheTriggerDecidesIt) {
  enum class Then { Trigger, HeardFirst, HeardAsTheTriggerLooks, HeardWhileTheTriggerDecides };
  const auto repeatInstead = [](player::Player& p) {
    p.setMode(player::Mode::Continuar, false);
    p.setMode(player::Mode::Replay, true);
  };
  const struct {
    const char* what;
    double length;  // 1.52: the trigger 20 ms before the end; 1.5: at its end
    std::function<void(player::Player&)> between;
    Then then;
    QString after;  // the file playing once it is heard; empty: stopped
  } cases[] = {
      {"the trigger decides it", 1.52, {}, Then::Trigger, "/m/B.mp3"},
      {"repeat instead of continuous play", 1.52, repeatInstead, Then::Trigger, "/m/A.mp3"},
      {"heard as the trigger looks, and decided", 1.52, {}, Then::HeardAsTheTriggerLooks, "/m/B.mp3"},
      {"heard as the trigger looks, but repeat instead", 1.52, repeatInstead, Then::HeardAsTheTriggerLooks, "/m/A.mp3"},
      {"heard while the trigger decides repeat instead", 1.52, repeatInstead, Then::HeardWhileTheTriggerDecides,
       "/m/A.mp3"},
      {"heard at the end, the trigger's moment", 1.5, {}, Then::HeardFirst, "/m/B.mp3"},
      {"heard first, but continuous play switched off",
       1.52,
       [](player::Player& p) { p.setMode(player::Mode::Continuar, false); },
       Then::HeardFirst,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    player::Player& p = rig.p;
    rig.engine->joins = true;
    rig.engine->durations = {{"/m/A.mp3", c.length}, {"/m/B.mp3", 10}};
    p.setTrackOutClock([](int) {});
    p.play();
    EXPECT_TRUE(p.queuedAhead().isEmpty()) << "not before the last 300 ms";
    p.seek(1.3);
    ASSERT_TRUE(waitUntil([&] { return rig.engine->queued() == "/m/B.mp3"; }));
    EXPECT_EQ(p.queuedAhead(), "/m/B.mp3");
    EXPECT_EQ(p.state(), S::Running) << "nothing the window shows changes";
    EXPECT_EQ(p.currentFile(), "/m/A.mp3");
    p.pauseOrResume();
    EXPECT_TRUE(p.queuedAhead().isEmpty()) << "the pause drops it";
    p.pauseOrResume();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->queued() == "/m/B.mp3"; })) << "queued again on the resume";
    if (c.between) c.between(p);
    QSignalSpy started(&p, &player::Player::started), heard(&p, &player::Player::heardStateChanged);
    if (c.then == Then::Trigger) {
      rig.engine->advance(1.5 - 1.3);
      ASSERT_TRUE(p.atTrackEnd());
      p.endOfTrack();
      EXPECT_TRUE(p.queuedAhead().isEmpty());
      EXPECT_EQ(rig.engine->queued(), c.after) << "the trigger's decision";
      EXPECT_EQ(started.count(), 0);
      rig.engine->joinQueued();
    } else if (c.then == Then::HeardFirst) {
      rig.engine->joinQueued();
    } else {
      rig.engine->advance(1.5 - 1.3);
      rig.engine->hearJoin(c.then == Then::HeardWhileTheTriggerDecides ? 1 : 0);
      p.endOfTrack();
      ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
    }
    EXPECT_EQ(p.state(), c.after.isEmpty() ? S::Stopped : S::Running);
    EXPECT_EQ(started.count(), c.after.isEmpty() ? 0 : 1);
    if (!c.after.isEmpty()) {
      EXPECT_EQ(p.currentFile(), c.after);
      EXPECT_EQ(rig.engine->fileName(), c.after);
      EXPECT_TRUE(rig.engine->isPlaying());
      for (const QList<QVariant>& h : heard)
        EXPECT_EQ(h.at(0).value<PlaybackState>(), S::Running) << "the published state, across the join";
      // The history holds each path once.
      EXPECT_EQ(p.history().text(), c.after == "/m/A.mp3" ? "/m/A.mp3|" : "/m/A.mp3|" + c.after + "|");
    }
    EXPECT_FALSE(rig.engine->isPlaying() && c.after.isEmpty()) << "nothing plays on that was not decided";
    EXPECT_FALSE(rig.engine->log.join(' ').contains("open:/m/B.mp3")) << "a successor is never opened twice";
  }
}

TEST(Player, ModePressesAndTheHistory) {
  Rig rig;
  player::Player& p = rig.p;
  QSignalSpy modes(&p, &player::Player::modesChanged);
  p.history() = rules::PlayedHistory(QStringLiteral("/m/A.mp3|"));
  p.switchMode(player::Mode::Continuar, false);
  EXPECT_FALSE(p.history().isEmpty());
  p.switchMode(player::Mode::Shuffle, true);  // a new round
  EXPECT_TRUE(p.history().isEmpty());
  p.history() = rules::PlayedHistory(QStringLiteral("/m/A.mp3|"));
  p.switchMode(player::Mode::Shuffle, false);
  EXPECT_FALSE(p.history().isEmpty());
  p.switchMode(player::Mode::Replay, false);  // repeat's press empties it either way
  EXPECT_TRUE(p.history().isEmpty());
  EXPECT_EQ(modes.count(), 3);  // the unchanged repeat sends nothing
}

}  // namespace
