#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/AudioOutput.h"

namespace engine {

// An output whose clock is moved by hand: nothing is pulled until pull() is
// called, on the caller's own thread, and every frame pulled counts as heard
// at once. It behaves like a device in what the engine can see (a session
// opens at start, ends at stop, and ends by itself once the source runs dry),
// so tests can play real files without real time or a sound card. A pull
// waits for the engine's decoder to have the frames ready, as a device whose
// buffers never run short.
class ManualOutput final : public AudioOutput {
 public:
  // The device's rate; 0 takes the rate each start() asks for.
  int fixedRate = 0;
  // start() throws as an unusable sound device would.
  bool failOpen = false;
  // Waits for the source at a track's end, as the sound server's output does.
  bool waitsForTheSource = false;
  // Frames the heard position stays short of what was pulled until the
  // source runs dry: a sound server that counts its sink's own buffer.
  std::int64_t heardLag = 0;

  void start(int rate, RenderSource& source) override;
  void stop() override { open_ = false; }
  int rate() const override { return rate_; }
  std::int64_t heardFrames() const override { return dry_ ? heard_ : std::max<std::int64_t>(0, heard_ - heardLag); }
  bool drained() const override { return dry_; }
  bool waitsForSource() const override { return waitsForTheSource; }

  // Pulls `frames` frames as a device callback would and returns them
  // (interleaved stereo, silence where the source had nothing); nothing
  // while the device is closed.
  std::vector<float> pull(int frames);
  // Pulls until the source runs dry, at most `maxFrames`; returns what came.
  std::vector<float> pullToEnd(int maxFrames, int chunk = 1024);

  bool isOpen() const { return open_; }
  int opens() const { return opens_; }

 private:
  RenderSource* source_ = nullptr;
  bool open_ = false;
  bool dry_ = false;
  int rate_ = 0;
  int opens_ = 0;
  std::int64_t heard_ = 0;
};

}  // namespace engine
