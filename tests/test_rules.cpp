// The player's rules on their own, without a window: the playback state and
// the played history.
#include <gtest/gtest.h>

#include "playback/PlaybackState.h"
#include "playback/Played.h"
#include "support/TestApp.h"

using playback::PlaybackState;

TEST(PlaybackStateRule, EveryCombinationOfTheFlags) {
  struct Row {
    bool playing, pausa, paro;
    PlaybackState state;
  };
  const Row rows[] = {
      {false, false, true, PlaybackState::Stopped},
      {true, false, false, PlaybackState::Running},
      {false, true, false, PlaybackState::Paused},
      {true, true, false, PlaybackState::Resumed},
      {false, true, true, PlaybackState::StoppedAfterPause},
      // Combinations the transport never leaves behind.
      {false, false, false, PlaybackState::Other},
      {true, false, true, PlaybackState::Other},
      {true, true, true, PlaybackState::Other},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(playback::playbackState(r.playing, r.pausa, r.paro), r.state)
        << r.playing << r.pausa << r.paro << " gave " << playback::stateName(r.state);
  }
}

TEST(PlayedHistory, RecordsEachPathOnceLetterCaseAside) {
  struct Row {
    const char* name;
    QStringList plays;
    QString history;
  };
  const Row rows[] = {
      {"A, B, A", {"/m/A.mp3", "/m/B.mp3", "/m/A.mp3"}, "/m/A.mp3|/m/B.mp3|"},
      {"only the letter case differs", {"/m/A.mp3", "/M/a.MP3"}, "/m/A.mp3|"},
      // The test is a substring search: a path inside a recorded one counts.
      {"inside a recorded path", {"/m/AB.mp3", "/m/AB.mp"}, "/m/AB.mp3|"},
      {"accented capitals", {"/m/canción.mp3", "/M/CANCIÓN.MP3"}, "/m/canción.mp3|"},
  };
  for (const Row& r : rows) {
    QString history;
    for (const QString& p : r.plays) playback::recordPlayed(history, p);
    EXPECT_EQ(history, r.history) << r.name;
  }
}

TEST(PlayedHistory, ForgetTakesOutExactlyThatPath) {
  struct Row {
    const char* name;
    QString history;
    QString path;
    bool found;
    QString after;
  };
  const Row rows[] = {
      {"the middle one", "/a|/b|/c|", "/b", true, "/a|/c|"},
      {"the only one", "/a|", "/a", true, ""},
      {"recorded twice", "/a|/b|/a|", "/a", true, "/b|"},
      {"not there", "/a|/b|", "/c", false, "/a|/b|"},
      {"letter case counts", "/a|", "/A", false, "/a|"},
      {"a part of a path is no path", "/ab|", "/a", false, "/ab|"},
      {"empty history", "", "/a", false, ""},
      {"a history without its last separator is left alone", "/a|/b", "/a", false, "/a|/b"},
  };
  for (const Row& r : rows) {
    QString history = r.history;
    EXPECT_EQ(playback::forgetPlayed(history, r.path), r.found) << r.name;
    EXPECT_EQ(history, r.after) << r.name;
  }
}

TEST(PlayedHistory, SetCountsElementsAndLooksUpExactly) {
  const playback::PlayedSet set(QStringLiteral("/a|/b|/a|"));
  EXPECT_EQ(set.count(), 3);
  EXPECT_TRUE(set.contains(QStringLiteral("/b")));
  EXPECT_FALSE(set.contains(QStringLiteral("/B")));
  EXPECT_FALSE(set.contains(QString()));
  EXPECT_EQ(playback::playedPaths(QString()), QStringList{QString()});
}
