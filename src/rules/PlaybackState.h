// What the player is doing, as the flags Playing, Pausa and Paro say it together.
#pragma once

namespace rules {

// What the player is doing, as the flags Playing, Pausa and Paro say it
// together. Five combinations occur; Other names the three that the
// transport never leaves behind, so that a fault shows as such.
enum class PlaybackState { Stopped, Running, Paused, Resumed, StoppedAfterPause, Other };

constexpr PlaybackState playbackState(bool playing, bool pausa, bool paro) {
  if (!playing && !pausa && paro) return PlaybackState::Stopped;
  if (playing && !pausa && !paro) return PlaybackState::Running;
  if (!playing && pausa && !paro) return PlaybackState::Paused;
  if (playing && pausa && !paro) return PlaybackState::Resumed;
  if (!playing && pausa && paro) return PlaybackState::StoppedAfterPause;
  return PlaybackState::Other;
}

constexpr const char* stateName(PlaybackState s) {
  switch (s) {
    case PlaybackState::Stopped: return "Stopped";
    case PlaybackState::Running: return "Running";
    case PlaybackState::Paused: return "Paused";
    case PlaybackState::Resumed: return "Resumed";
    case PlaybackState::StoppedAfterPause: return "Stopped after pause";
    case PlaybackState::Other: break;
  }
  return "other";
}

}  // namespace rules
