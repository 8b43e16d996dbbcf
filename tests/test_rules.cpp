// The player's rules on their own, without a window: the playback state, the
// played history, track advance and the shuffle choice, and what the title,
// time and balance displays show.
#include <gtest/gtest.h>

#include <map>

#include "rules/Advance.h"
#include "rules/Azar.h"
#include "rules/Display.h"
#include "rules/PlaybackState.h"
#include "rules/Played.h"
#include "support/TestApp.h"

using rules::PlaybackState;

// The eight rows are all the combinations of three booleans, so any change to the mapping shows up
// here. Playing and pausa together mean Resumed, not Running, while paro beside pausa alone gives
// StoppedAfterPause.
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
    EXPECT_EQ(rules::playbackState(r.playing, r.pausa, r.paro), r.state)
        << r.playing << r.pausa << r.paro << " gave " << rules::stateName(r.state);
  }
}

// A path is appended with a "|" after it unless the history already contains its text, compared
// without regard to case. The first spelling stays: after "/m/A.mp3", playing "/M/a.MP3" leaves
// the history as it was. The accented row needs case folding beyond ASCII.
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
    // One history collects the whole row, so the order of plays matters. "/m/AB.mp" is dropped
    // because the longer path came first; the other way round, both would be recorded.
    for (const QString& p : r.plays) rules::recordPlayed(history, p);
    EXPECT_EQ(history, r.history) << r.name;
  }
}

// Unlike recording, forgetting compares whole elements with exact case and removes every
// occurrence of the path. An element counts only with its closing "|", and the result is false
// exactly when the history is left unchanged.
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
    EXPECT_EQ(rules::forgetPlayed(history, r.path), r.found) << r.name;
    EXPECT_EQ(history, r.after) << r.name;
  }
}

TEST(PlayedHistory, SetCountsElementsAndLooksUpExactly) {
  // The repeated "/a" counts twice and the closing separator adds no element, hence 3. That number
  // is a count of plays on record, not of distinct paths.
  const rules::PlayedSet set(QStringLiteral("/a|/b|/a|"));
  EXPECT_EQ(set.count(), 3);
  EXPECT_TRUE(set.contains(QStringLiteral("/b")));
  EXPECT_FALSE(set.contains(QStringLiteral("/B")));
  EXPECT_FALSE(set.contains(QString()));
  // An empty history splits into one empty string, not into an empty list, so the size of this
  // list cannot tell whether something was played.
  EXPECT_EQ(rules::playedPaths(QString()), QStringList{QString()});
}

TEST(TrackAdvance, NextEntryWrapsAround) {
  struct Row {
    int index, count, next;
  };
  // The results equal (index + 1) modulo count: -1, nothing selected, leads to 0, and 2 of 3 wraps
  // to 0. The count is at least 1 in these rows.
  const Row rows[] = {{-1, 3, 0}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 1, 0}, {-1, 1, 0}};
  for (const Row& r : rows) EXPECT_EQ(rules::nextIndex(r.index, r.count), r.next) << r.index << " of " << r.count;
}

TEST(TrackAdvance, WhatFollowsTheEndOfATrack) {
  struct Row {
    const char* name;
    bool continuar, replay, shuffle;
    int index, count;
    // -1 when no entry is to be started directly.
    int play;
    // Whether control goes on to the shuffle step, not whether shuffle is on: the "no mode" row
    // expects true as well. Only the last entry in continuous play without repeat ends everything
    // here.
    bool askShuffle;
  };
  const Row rows[] = {
      {"continuous: the next entry", true, false, false, 0, 3, 1, true},
      {"continuous, repeat: the next entry", true, true, false, 1, 3, 2, true},
      {"continuous, nothing selected: entry 0", true, false, false, -1, 3, 0, true},
      {"continuous, last entry, repeat: entry 0", true, true, false, 2, 3, 0, true},
      {"continuous, last entry: nothing at all", true, false, false, 2, 3, -1, false},
      {"continuous, only entry: nothing at all", true, false, false, 0, 1, -1, false},
      {"continuous, empty list", true, true, false, -1, 0, -1, true},
      {"continuous, shuffle", true, true, true, 0, 3, -1, true},
      {"repeat: the same entry", false, true, false, 1, 3, 1, true},
      {"repeat and shuffle: the same entry, then the choice", false, true, true, 2, 3, 2, true},
      {"repeat, nothing selected: no entry", false, true, false, -1, 3, -1, true},
      {"no mode", false, false, false, 1, 3, -1, true},
      {"shuffle only", false, false, true, 1, 3, -1, true},
  };
  for (const Row& r : rows) {
    const rules::AfterTrack a = rules::afterTrack(r.continuar, r.replay, r.shuffle, r.index, r.count);
    EXPECT_EQ(a.play, r.play) << r.name;
    EXPECT_EQ(a.askShuffle, r.askShuffle) << r.name;
  }
}

TEST(ShuffleChoice, JudgesACandidateAgainstTheHistory) {
  using rules::Candidate;
  const QStringList list = {"/a", "/b", "/c"};
  struct Row {
    const char* name;
    QString history;
    QStringList entries;
    QString candidate;
    Candidate verdict;
  };
  // AllPlayed is reached in two ways: the history has as many elements as the list, or every
  // listed path is found in it. With "/a|/b|" and the entries /a, /b, /a the counts are 2 and 3,
  // so only the second way gives the verdict. Lookup is by exact case, which leaves "/a" unplayed
  // beside "/A".
  const Row rows[] = {
      {"not played", "/a|", list, "/b", Candidate::Unplayed},
      {"played, others left", "/a|", list, "/a", Candidate::Played},
      {"as many played as listed", "/a|/b|/c|", list, "/c", Candidate::AllPlayed},
      // Counts equal although /c was never played: the count decides.
      {"counts equal", "/a|/b|/x|", list, "/c", Candidate::AllPlayed},
      {"every entry played, counts differ", "/a|/b|/c|/gone|", list, "/b", Candidate::AllPlayed},
      {"one path listed twice", "/a|/b|", {"/a", "/b", "/a"}, "/a", Candidate::AllPlayed},
      {"letter case counts", "/A|", list, "/a", Candidate::Unplayed},
  };
  for (const Row& r : rows) {
    int asked = 0;
    // The round gets the number of entries at once but the paths through a callback, so that the
    // list is built only when a verdict needs it. The counter records how often that happens.
    rules::ShuffleRound round(r.history, static_cast<int>(r.entries.size()), [&] {
      ++asked;
      return r.entries;
    });
    EXPECT_EQ(round.judge(r.candidate), r.verdict) << r.name;
    // A second judgement gives the same and lists the entries no more.
    EXPECT_EQ(round.judge(r.candidate), r.verdict) << r.name;
    // Zero is fine too, since some verdicts need no list.
    EXPECT_LE(asked, 1) << r.name;
  }
}

TEST(ShuffleChoice, DrawsEveryEntryTheEndsLessOften) {
  rules::Azar azar;
  qint64 clock = 0;
  // A fixed seed and a counter in place of real time make the draws repeatable, so the tolerance
  // below cannot fail by chance from run to run. The lambda refers to the local counter, which
  // must live as long as draws are made.
  azar.seed(7, [&] { return clock++; });
  EXPECT_EQ(rules::azarDraw(azar, 0), -1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(rules::azarDraw(azar, 1), 0);

  // Over (-1, n) the rounded values -1 and n are drawn again, so the first
  // and last entries come with 7/8 of the others' share.
  const int n = 4, draws = 40000;
  std::map<int, int> seen;
  for (int i = 0; i < draws; ++i) ++seen[rules::azarDraw(azar, n)];
  // An entry never drawn has no key in the map, and the loop below would pass over it unnoticed;
  // the size check catches that.
  ASSERT_EQ(seen.size(), size_t(n));
  // The share of a middle entry: 40000 / (1.75 + 2) is about 10667, which leaves about 9333 for
  // each end.
  const double unit = draws / (2 * 7.0 / 8 + (n - 2));
  for (const auto& [k, times] : seen) {
    const double expected = (k == 0 || k == n - 1) ? unit * 7 / 8 : unit;
    EXPECT_NEAR(times, expected, expected * 0.04) << "entry " << k;
  }
}

// The label is the text after the last slash, less its last four characters, in capitals. The
// number eslabon is the length from that slash to the end, slash included: "/x.y.wav" gives 8, and
// a path without a slash gives 0.
TEST(DisplayRules, TitleOfAPath) {
  struct Row {
    QString path;
    QString title;
    int eslabon;
  };
  const Row rows[] = {
      {"/Música/Rock/canción uno.mp3", "CANCIÓN UNO", 16},
      {"/Audio/x.y.wav", "X.Y", 8},
      {"/Audio/tema.flac", "TEMA.", 10},  // only four characters go
      {"/Audio/.mp3", "", 5},
      {"/Audio/ab", "AB", 3},  // shorter than an extension: shown whole
      {"sin carpeta.wav", "SIN CARPETA", 0},
      {"/Audio/", "", 1},
  };
  for (const Row& r : rows) {
    const rules::Title t = rules::titleOf(r.path);
    EXPECT_EQ(t.label, r.title) << r.path.toStdString();
    EXPECT_EQ(t.eslabon, r.eslabon) << r.path.toStdString();
  }
}

TEST(DisplayRules, TimeText) {
  const std::pair<double, const char*> rows[] = {
      {0, "00:00"},    {5, "00:05"},   {65, "01:05"},  {600, "10:00"}, {3599, "59:59"},   {6000, "100:00"},
      {59.5, "01:00"}, {2.5, "00:02"}, {3.5, "00:04"}, {-3, "00:00"},  {32767, "546:07"}, {9009, "150:09"},
  };
  for (const auto& [seconds, text] : rows) EXPECT_EQ(rules::timeText(seconds), text) << seconds;
}

// The sliders' values in words.
TEST(DisplayRules, SliderValueWords) {
  EXPECT_EQ(rules::volumeText(2500, 2500), "100 %");
  EXPECT_EQ(rules::volumeText(0, 2500), "0 %");
  // The percentage is rounded, not cut: 1249 of 2500 is 49.96 and reads 50, while 12 is 0.48 and
  // reads 0.
  EXPECT_EQ(rules::volumeText(1249, 2500), "50 %");
  EXPECT_EQ(rules::volumeText(12, 2500), "0 %");
  EXPECT_EQ(rules::positionText(83, 225), "1:23 de 3:45");
  EXPECT_EQ(rules::positionText(0, 0), "0:00 de 0:00");
  EXPECT_EQ(rules::positionText(9009, 9600), "150:09 de 160:00");
  // The rounded percentage decides the word: 24 of 5000 is 0.48, so still the centre, and 26 is
  // 0.52, so 1 to the right. The sign only picks the side.
  const std::pair<int, const char*> balance[] = {
      {0, "centro"},
      {24, "centro"},
      {-24, "centro"},
      {1000, "derecha 20 %"},
      {-1000, "izquierda 20 %"},
      {5000, "derecha 100 %"},
      {-5000, "izquierda 100 %"},
      {26, "derecha 1 %"},
  };
  for (const auto& [v, words] : balance) EXPECT_EQ(rules::balanceText(v, 5000), words) << v;
}

// Below 500 either way the label is yellow, and at exactly 500 there is no look at all. Beyond
// that the rows fit a colour of |value| / 20 + 20, rounded half to even and capped at 255: 510
// gives 45.5 and so 46, 530 gives 46.5 and also 46. Right is blue, left is red.
TEST(DisplayRules, BalanceLabelLook) {
  struct Row {
    int value;
    const char* caption;  // nullptr: the label stays as it was
    int red, green, blue;
  };
  const Row rows[] = {
      {0, "CENTRO", 255, 255, 0},      {499, "CENTRO", 255, 255, 0},  {-499, "CENTRO", 255, 255, 0},
      {500, nullptr, 0, 0, 0},         {-500, nullptr, 0, 0, 0},      {501, "DERECHO", 0, 0, 45},
      {510, "DERECHO", 0, 0, 46},      {530, "DERECHO", 0, 0, 46},    {4700, "DERECHO", 0, 0, 255},
      {5000, "DERECHO", 0, 0, 255},    {-501, "IZQUIERDO", 45, 0, 0}, {-4700, "IZQUIERDO", 255, 0, 0},
      {-5000, "IZQUIERDO", 255, 0, 0},
  };
  for (const Row& r : rows) {
    const auto look = rules::balanceLook(r.value);
    if (!r.caption) {
      EXPECT_FALSE(look) << r.value;
      continue;
    }
    // The result may be empty, so this must stop the test before the fields are read.
    ASSERT_TRUE(look) << r.value;
    EXPECT_EQ(look->caption, r.caption) << r.value;
    EXPECT_EQ(std::tuple(look->red, look->green, look->blue), std::tuple(r.red, r.green, r.blue)) << r.value;
  }
}
