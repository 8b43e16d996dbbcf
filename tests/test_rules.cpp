// The player's rules on their own, without a window: the playback state.
#include <gtest/gtest.h>

#include "playback/PlaybackState.h"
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
